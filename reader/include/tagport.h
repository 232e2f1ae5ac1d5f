/* SPDX-License-Identifier: MIT */
/*
 * tagport: driver library for the contactless card reader.
 *
 * Plain C functions, usable from C and C++. On Windows they use the
 * standard calling convention (__stdcall, the callee pops the arguments)
 * and are exported from tagport.dll under their plain names; elsewhere the
 * platform's default convention applies.
 *
 * Handles. rf_init returns a reader handle (> 0) that every other reader
 * function takes as its first argument. A handle of 0 is refused with
 * TAGPORT_E_HANDLE_ZERO before anything is sent. A handle that is not open
 * fails like a closed operating-system handle would: TAGPORT_E_NO_ANSWER on
 * the serial link, TAGPORT_E_HID_IO on the USB link.
 *
 * Statuses. Every reader function returns a signed 16-bit status:
 *   0          success (TAGPORT_OK);
 *   1..255     the reader refused the command: its reply status, passed
 *              through unchanged (the meaning of each value is the reader's);
 *   negative   a condition found by the library, one of TAGPORT_E_* below.
 * When the status is not 0 nothing is written to the caller's buffers, except
 * where a function below says otherwise: rf_get_status clears part of its
 * buffer before it asks; rf_srd_eeprom, rf_get_snr and the one-call
 * operations (rf_HL_write, rf_HL_writehex, rf_HL_initval, rf_HL_increment,
 * rf_HL_decrement) keep what their earlier steps delivered.
 *
 * Buffers. The caller owns every buffer; the library keeps no pointer after
 * a call returns and allocates nothing per call. Each output buffer has a
 * fixed room, given at its function below, and each function that passes
 * data back says how many bytes a good reply brings: exactly N, at least N
 * (the function takes named bytes from its front and looks at nothing after
 * them), or any length up to the room. A reply whose data do not fit is
 * refused with TAGPORT_E_REPLY_TOO_LONG, one shorter than a good reply with
 * TAGPORT_E_REPLY_TOO_SHORT; nothing is written then, and a function made of
 * several commands sends none after the one refused. A null pointer where a
 * buffer is required gives TAGPORT_E_ARGUMENT and nothing is sent.
 *
 * Byte-wide arguments use the low 8 bits of the value passed.
 *
 * Library state. The link kind (serial or USB), the frame check mode, the
 * sequence counter, the USB reply timeout and poll interval, the reader mode,
 * the RS-485 host flag, the last reply length (rf_get_datalen), the card
 * identifier of rf_desfile_ats and the time-slot count of the older vicinity
 * set are kept once per process, not per handle. The link kind chosen by the
 * latest rf_init decides the frame format for every handle. There are no
 * locks: callers must not run two calls at the same time, and one process
 * serves one reader.
 *
 * Serial ports on Linux and other POSIX systems. Port n (0 = COM1) opens the
 * device named by the environment variable TAGPORT_COM<n+1> when it is set
 * (for example TAGPORT_COM1=/dev/ttyUSB0 for port 0), else /dev/ttyS<n>. The
 * port is opened exclusively: a second open, by this or another process
 * using the same lock, gives TAGPORT_E_ACCESS.
 */
#ifndef TAGPORT_H
#define TAGPORT_H

#include <stdint.h>

#if defined(_WIN32)
#define TAGPORT_CALL __stdcall
/* tagport.def names the exports. */
#define TAGPORT_API
#elif defined(__GNUC__)
#define TAGPORT_CALL
#define TAGPORT_API __attribute__((visibility("default")))
#else
#define TAGPORT_CALL
#define TAGPORT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Statuses found by the library ------------------------------------ */

#define TAGPORT_OK 0
/* USB: a feature report could not be written (three tries) or read.
 * rf_exit: the handle could not be closed (or was not open). */
#define TAGPORT_E_HID_IO (-1)
/* USB: a feature report came back with a report ID other than 6. */
#define TAGPORT_E_REPORT_ID (-2)
/* The reply failed its check (USB); or three reply attempts brought no
 * valid frame although the reader kept answering (serial: noise instead of
 * STX, a body of 160 bytes or more, bad checks; USB: ready reports that held
 * no frame). rf_config also returns it when its command cannot be sent. */
#define TAGPORT_E_CHECK (-16)
/* No answer: a serial byte could not be written or read in time (also when
 * the last of three serial reply attempts ended in a failed read), the
 * serial handshake stayed unanswered three times, or the USB reply did not
 * become ready within the reply timeout. */
#define TAGPORT_E_NO_ANSWER (-17)
/* rf_init: the port cannot be opened or does not exist, or no reader answers
 * the status probe on it. */
#define TAGPORT_E_OPEN (-32)
/* rf_init: the port's settings cannot be read (for example not a serial port). */
#define TAGPORT_E_PORT_STATE (-33)
/* rf_init: the port cannot be configured. */
#define TAGPORT_E_PORT_CONFIG (-34)
/* rf_init: access to the port is denied, or it is in use. */
#define TAGPORT_E_ACCESS (-36)
/* The handle passed is 0. Nothing is sent. */
#define TAGPORT_E_HANDLE_ZERO (-37)
/* An argument is out of range, a hexadecimal text is malformed, a required
 * pointer is null, or (USB) the command does not fit the reader's feature
 * report. Checked before anything is sent. */
#define TAGPORT_E_ARGUMENT (-48)
/* rf_check_write: the block read back differs from the expected data. */
#define TAGPORT_E_VERIFY (-82)
/* The library's own reply checks use values that no reader command family
 * gives a meaning of its own (those use -1 to -4, -8, -9, -16, -17, -32 to
 * -37, -48, -49, -64, -65 and -80 to -95). */
/* The reply carries more data than the caller's buffer (or the room the
 * function has for it) can hold, or its data length runs past the frame that
 * was received. Nothing is written. */
#define TAGPORT_E_REPLY_TOO_LONG (-100)
/* The reply is shorter than a good reply of the command (see each
 * function), or than what the function must read from it (a length or a
 * field that the reply does not reach), or a USB report that ends before
 * the frame it carries. Nothing is written. */
#define TAGPORT_E_REPLY_TOO_SHORT (-101)
/* The reply does not echo what the command sent, where the function checks
 * an echo and has no status of its own for a mismatch. Nothing is written. */
#define TAGPORT_E_WRONG_ECHO (-102)
/* The card's answer flags an error but carries no error code (0), which
 * would otherwise read as success (the ISO 15693 functions). Nothing is
 * written. */
#define TAGPORT_E_ERROR_WITHOUT_CODE (-103)

/* ---- Statuses in words (this library's own addition) ------------------ */

/* Not one of the reader's exports, but this library's own addition to them:
 * a short English text for `status`, for logs and tools. It knows 0, every
 * negative status of this header, and gives "reader status N" for 1..255
 * (their meaning is the reader's, or a card's where a function says so);
 * any other value gives "not a status of this library". The text is a
 * constant: the caller must not free or change it. Never allocates, never
 * returns null, needs no reader. Exported on Linux and in tagport.dll. */
TAGPORT_API const char *TAGPORT_CALL tagport_status_text(int16_t status);

/* ---- Opening, closing and link settings ------------------------------- */

/* Opens the reader. A USB reader (vendor 0x10C4, product 0x82CD), when one is
 * present, always wins: port and baud are then ignored, and the USB reply
 * timeout and poll interval are reset to 5000 ms and 10 ms. Otherwise the
 * serial port `port` (0 = COM1) is opened raw 8N1 at `baud` (1200, 9600,
 * 14400, 19200, 28800, 38400, 57600 or 115200; any other value means 9600)
 * and probed with the status command in the current check mode (a status
 * text of any length will do; rf_get_status's 20-byte room is its callers').
 * Returns the handle (> 0), or TAGPORT_E_OPEN, TAGPORT_E_PORT_STATE,
 * TAGPORT_E_PORT_CONFIG, TAGPORT_E_ACCESS. The port is closed again on every
 * failure. Each call opens a new handle.
 * A USB reader whose feature reports are longer than 300 bytes is passed
 * over (the library's report buffers are fixed). On Linux the first reader in
 * hidraw number order is used; udev must grant access to its /dev/hidraw
 * node (see packaging/70-tagport.rules). */
TAGPORT_API int32_t TAGPORT_CALL rf_init(int16_t port, uint32_t baud);

/* Closes the handle. Changes nothing else: link kind, check mode, sequence
 * counter, timeouts and reader mode keep their values.
 * Returns 0, or TAGPORT_E_HID_IO when the handle is not open. */
TAGPORT_API int16_t TAGPORT_CALL rf_exit(int32_t handle);

/* USB link: reply timeout := milliseconds, poll interval := 10 ms. rf_init
 * resets both when it opens a USB reader, so call this after rf_init.
 * Returns `milliseconds`. Sends nothing. */
TAGPORT_API uint32_t TAGPORT_CALL usb_set_timeouts(uint32_t milliseconds);

/* Switches the reader and the library to another serial frame check:
 * 0 = XOR byte, 1 = CRC-16, 0x81 = CRC-8. The command travels in the current
 * mode; the library switches only when the reader accepts (status 0).
 * Returns a status; TAGPORT_E_ARGUMENT for any other mode. */
TAGPORT_API int16_t TAGPORT_CALL rf_comm_check(int32_t handle, uint8_t mode);

/* Switches only the library's frame check (for a reader already using that
 * mode). The mode lasts for the life of the process; rf_init and rf_exit do
 * not reset it. Returns 0, or TAGPORT_E_ARGUMENT unless mode is 0, 1 or 0x81. */
TAGPORT_API int16_t TAGPORT_CALL set_host_check(uint8_t mode);

/* RS-485 host flag := 1 when flag is non-zero, else 0. Stored only.
 * Returns 0. Sends nothing. */
TAGPORT_API int16_t TAGPORT_CALL set_host_485(uint8_t flag);

/* Writes the reader's RS-485 setting (reader memory address 0x018C).
 * Returns a status; the reply data are discarded. */
TAGPORT_API int16_t TAGPORT_CALL rf_set_485(int32_t handle, uint8_t mode);

/* Reader mode := mode; it chooses the key-load table of rf_load_key (mode 1
 * one table, every other mode the other). Returns the stored mode (0..255).
 * Sends nothing. */
TAGPORT_API int16_t TAGPORT_CALL Set_Reader_Mode(uint8_t mode);

/* Sends one byte to the reader's output port. Returns a status; the reply
 * data are discarded. */
TAGPORT_API int16_t TAGPORT_CALL rf_setport(int32_t handle, uint8_t value);

/* Reads the reader's input port. `value`: room 1 byte, required. A good
 * reply brings exactly 1 byte. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_getport(int32_t handle, uint8_t *value);

/* Writes the library version "NTX##DRVSFT-V2.0.0" and a 0 byte.
 * `text`: room 19 bytes, required. Returns 0, or TAGPORT_E_ARGUMENT for a
 * null pointer. Sends nothing. */
TAGPORT_API int16_t TAGPORT_CALL lib_ver(char *text);

/* ---- ISO 14443-A memory cards ------------------------------------------ */

/* Resets the reader's RF field for `time` (the reader's unit).
 * Returns a status; the reply data are discarded. */
TAGPORT_API int16_t TAGPORT_CALL rf_reset(int32_t handle, uint16_t time);

/* Asks the reader for its status data (text such as its version).
 * `status`: room 20 bytes, required. Its first 11 bytes are set to 0 before
 * anything is sent (so they stay 0 when the call fails); on success the
 * reader's status data are copied to the front. The text is as long as the
 * reader makes it: a good reply brings 0 to 20 bytes (rf_get_datalen tells
 * how many). Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_get_status(int32_t handle, uint8_t *status);

/* Passes two configuration bytes to the reader. Returns a status, but
 * TAGPORT_E_CHECK whenever the command cannot be sent. Reply discarded. */
TAGPORT_API int16_t TAGPORT_CALL rf_config(int32_t handle, uint8_t a, uint8_t b);

/* Wakes a card. Only bits 0 and 7 of `mode` are sent (mode & 0x81).
 * `tag_type`: room 2 bytes, required (the card's answer); a good reply
 * brings exactly 2 bytes. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_request(int32_t handle, uint8_t mode, uint8_t *tag_type);
/* As rf_request, with the reader's other request command. */
TAGPORT_API int16_t TAGPORT_CALL rf_request_std(int32_t handle, uint8_t mode, uint8_t *tag_type);

/* Anticollision: the serial number of one card in the field. `serial`:
 * required; its 4 bytes receive the serial number in the order the reader
 * sends them, which rf_select and rf_check_write send back unchanged. A good
 * reply brings exactly 4 bytes (fewer: TAGPORT_E_REPLY_TOO_SHORT, and
 * `serial` keeps all of its bytes). Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_anticoll(int32_t handle, uint8_t bit_count, uint32_t *serial);

/* Anticollision of one cascade level. `serial_part`: room 4 bytes, required;
 * a good reply brings exactly 4 bytes. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_anticoll_level(int32_t handle, uint8_t level, uint8_t *serial_part);

/* Selects the card with this serial number (as rf_anticoll delivered it).
 * `size`: room 1 byte, required (the card's answer); a good reply brings
 * exactly 1 byte. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_select(int32_t handle, uint32_t serial, uint8_t *size);

/* Selects the card whose 4 serial-number bytes lie at `serial` (required,
 * sent in memory order). `size`: room 1 byte, required; a good reply brings
 * exactly 1 byte. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_select_2(int32_t handle, const uint8_t *serial, uint8_t *size);

/* Loads a 6-byte sector key (`key`, required) into the reader for
 * (mode, sector). `sector` must be 0..15, else TAGPORT_E_ARGUMENT.
 * Returns a status; reply discarded. */
TAGPORT_API int16_t TAGPORT_CALL rf_load_key(int32_t handle, uint8_t mode, uint8_t sector, const uint8_t *key);

/* Authenticates `sector` with the key the reader holds for (mode, sector).
 * `mode` must be 0..7, else TAGPORT_E_ARGUMENT. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_authentication(int32_t handle, uint8_t mode, uint8_t sector);

/* The reader's second authentication command, bytes passed as they are.
 * Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_authentication_2(int32_t handle, uint8_t a, uint8_t b, uint8_t c);

/* Authenticates `sector` with the 6-byte `key` (required) sent in the
 * command. `mode` must be 0..7, else TAGPORT_E_ARGUMENT. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_authentication_key(int32_t handle, uint8_t mode, uint8_t sector,
                                                       const uint8_t *key);

/* Halts the selected card. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_halt(int32_t handle);

/* Reads a 16-byte block. `data`: room 16 bytes, required; a good reply
 * brings exactly 16 bytes. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_read(int32_t handle, uint8_t block, uint8_t *data);

/* Writes the 16 bytes at `data` (required) to a block. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_write(int32_t handle, uint8_t block, const uint8_t *data);

/* Sets / clears one of the reader's control bits. Return a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_set_control_bit(int32_t handle, uint8_t bit);
TAGPORT_API int16_t TAGPORT_CALL rf_clr_control_bit(int32_t handle, uint8_t bit);

/* Request (with `mode`), anticollision and select in one call. `serial`:
 * required; written only on success, with the card's serial number as
 * rf_anticoll delivers it. The steps' good replies bring 2, 4 and 1 bytes.
 * Returns the first non-zero status of the steps; a step refused ends the
 * call (a two-byte serial number is no serial number: nothing is selected). */
TAGPORT_API int16_t TAGPORT_CALL rf_card(int32_t handle, uint8_t mode, uint32_t *serial);

/* rf_load_key with the key given as 12 hexadecimal characters (0-9, A-F,
 * a-f; required). A malformed text gives TAGPORT_E_ARGUMENT and nothing is
 * sent; the text is read no further than its first bad character. */
TAGPORT_API int16_t TAGPORT_CALL rf_load_key_hex(int32_t handle, uint8_t mode, uint8_t sector, const char *key);

/* rf_read, then the 16 bytes as 32 upper-case hexadecimal characters and a
 * 0 byte. `text`: room 33 bytes, required; not touched on failure (also not
 * when the block came short). Returns rf_read's status. */
TAGPORT_API int16_t TAGPORT_CALL rf_read_hex(int32_t handle, uint8_t block, char *text);

/* rf_write with the data given as 32 hexadecimal characters (required).
 * A malformed text gives TAGPORT_E_ARGUMENT and nothing is sent. */
TAGPORT_API int16_t TAGPORT_CALL rf_write_hex(int32_t handle, uint8_t block, const char *text);

/* Verifies a block against 16 expected bytes (`data`, required): request
 * (mode 1), select `serial`, authenticate sector block / 4 with `mode`
 * (0..7, else TAGPORT_E_ARGUMENT before anything is sent), read the block
 * (a good reply brings exactly 16 bytes), compare. Returns 0 when equal,
 * TAGPORT_E_VERIFY when not, or the first
 * failing step's status. */
TAGPORT_API int16_t TAGPORT_CALL rf_check_write(int32_t handle, uint32_t serial, uint8_t mode, uint8_t block,
                                                const uint8_t *data);

/* rf_check_write with the expected data as 32 hexadecimal characters
 * (required). A malformed text gives TAGPORT_E_ARGUMENT, nothing sent. */
TAGPORT_API int16_t TAGPORT_CALL rf_check_writehex(int32_t handle, uint32_t serial, uint8_t mode, uint8_t block,
                                                   const char *text);

/* ---- Value blocks and one-call block operations ------------------------ */

/* Statuses of the value functions (besides those above). */
/* The value block is inconsistent (rf_readval: bytes 0-3 differ from bytes
 * 8-11, or the address bytes 12/14 or 13/15 differ), or the value
 * 0xFFFFFFFF was refused (rf_initval, rf_HL_initval; nothing sent). */
#define TAGPORT_E_VALUE_FORMAT (-49)
/* The value block (or block 4) could not be read, or was inconsistent, in
 * rf_increment, rf_decrement, rf_readval_ml, rf_decrement_ml and inside
 * rf_readval. */
#define TAGPORT_E_VALUE_READ (-64)
/* A decrement larger than the value. Nothing more is sent. */
#define TAGPORT_E_VALUE_TOO_SMALL (-80)
/* An increment whose sum would reach 0xFFFFFFFF or pass it (a value never
 * wraps round). Nothing more is sent. */
#define TAGPORT_E_VALUE_OVERFLOW (-81)
/* TAGPORT_E_VERIFY (-82) also reports a failed verification of the one-call
 * operations: primary and mirror differ, the block read back differs from
 * the data written, or two readings differ. */

/* A value block holds a 32-bit value V as V, ~V, V (least significant byte
 * first) and its block address A as A, ~A, A, ~A. Block 4's short value is a
 * 16-bit value W in one of two slots (bytes 0-3 or 4-7: W low, W high,
 * ~W low, ~W high; slot 0 wins when both are valid).
 *
 * The functions up to rf_changeb3 act on the selected card, in the sector
 * authenticated before (rf_card, rf_authentication). The card keeps the
 * result of an increment, decrement or restore in its transfer register
 * until rf_transfer writes it to a block. */

/* Loads a value block into the card's transfer register. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_restore(int32_t handle, uint8_t block);
/* Writes the card's transfer register to a block. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_transfer(int32_t handle, uint8_t block);
/* Decrements a value block by `amount` and writes the result back, in one
 * command; the library checks nothing. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_decrement_transfer(int32_t handle, uint8_t block, uint32_t amount);

/* Reads the value of a value block. `value`: required, written on success.
 * Returns 0, TAGPORT_E_VALUE_READ when the block cannot be read (also when
 * the reader brings fewer than its 16 bytes), TAGPORT_E_VALUE_FORMAT when its
 * copies disagree. */
TAGPORT_API int16_t TAGPORT_CALL rf_readval(int32_t handle, uint8_t block, uint32_t *value);

/* Writes `value` as a value block with address byte `block`. The value
 * 0xFFFFFFFF gives TAGPORT_E_VALUE_FORMAT and nothing is sent.
 * Returns rf_write's status. */
TAGPORT_API int16_t TAGPORT_CALL rf_initval(int32_t handle, uint8_t block, uint32_t value);

/* Reads the value block, checks the range, increments (decrements) by
 * `amount` and transfers the result to the same block. Returns 0,
 * TAGPORT_E_VALUE_READ when the block cannot be read or is inconsistent,
 * TAGPORT_E_VALUE_OVERFLOW when value + amount reaches 0xFFFFFFFF or more
 * (rf_increment), TAGPORT_E_VALUE_TOO_SMALL when amount > value
 * (rf_decrement), or the status of the value command or of the transfer. */
TAGPORT_API int16_t TAGPORT_CALL rf_increment(int32_t handle, uint8_t block, uint32_t amount);
TAGPORT_API int16_t TAGPORT_CALL rf_decrement(int32_t handle, uint8_t block, uint32_t amount);

/* Reads block 4's short value. `value`: required, written on success.
 * Returns 0, TAGPORT_E_VALUE_READ when block 4 cannot be read, or
 * TAGPORT_E_ARGUMENT when neither slot is valid. */
TAGPORT_API int16_t TAGPORT_CALL rf_readval_ml(int32_t handle, uint16_t *value);

/* Writes block 4: the short value in slot 0, bytes 4-15 0xFF.
 * Returns rf_write's status. */
TAGPORT_API int16_t TAGPORT_CALL rf_initval_ml(int32_t handle, uint16_t value);

/* Decrements the short value. A reader that answers the port query
 * (rf_getport) is given rf_decrement_transfer on block 4; otherwise block 4
 * is read and the reader's decrement command names the valid slot (block
 * field 4 for slot 0, 5 for slot 1), with no transfer. (A port query whose
 * reply lacks its byte counts as not answered.) Returns the status of that
 * command, TAGPORT_E_VALUE_READ when block 4 cannot be read, or
 * TAGPORT_E_ARGUMENT when neither slot is valid. */
TAGPORT_API int16_t TAGPORT_CALL rf_decrement_ml(int32_t handle, uint16_t amount);

/* Writes the trailer of `sector` (block 4 * sector + 3, modulo 256): key A
 * (6 bytes, required), the access bits for the conditions of blocks 0, 1, 2
 * and 3 (each 0..7: C1 C2 C3 as bits 2, 1, 0; higher bits ignored), the user
 * byte and key B (6 bytes, required). Conditions 0, 0, 0, 1 give the access
 * bytes FF 07 80. No other check: a trailer written with conditions that
 * lock the keys cannot be changed again. Returns rf_write's status. */
TAGPORT_API int16_t TAGPORT_CALL rf_changeb3(int32_t handle, uint8_t sector, const uint8_t *key_a, uint8_t block0,
                                             uint8_t block1, uint8_t block2, uint8_t block3, uint8_t user_byte,
                                             const uint8_t *key_b);

/* One-call operations: wake the card, select it, authenticate, do the work,
 * verify it by reading back and halt the card. Each step that fails ends the
 * call with its status; nothing is undone, and the card is left as the
 * failing step left it (selected, perhaps authenticated). Each step's reply
 * must be as long as its own function says (rf_request 2 bytes,
 * rf_anticoll 4, rf_select 1, rf_read 16): a step refused for a short reply
 * ends the call too, before anything more is sent.
 *
 * `mode`: bits 0 and 7 are the request mode (see rf_request); when
 * mode & 0x83 is 0 or 1 the card's serial number is found by anticollision,
 * otherwise the serial number passed is selected directly; bits 2-4
 * ((mode >> 2) & 7) are the authentication mode for the key (see
 * rf_authentication). Serial numbers are in rf_anticoll's order.
 *
 * A value pair is one value kept twice in sector s: the primary block
 * 4 * s + 1 and the mirror block 4 * s + 2 (modulo 256). */

/* Request, select (anticollision as the mode says), authenticate `sector`
 * with `authentication_mode` (0..7, else TAGPORT_E_ARGUMENT before anything
 * is sent). The card stays selected and authenticated. Only bits 0, 1 and 7
 * of `mode` count. Returns the first failing step's status, or 0. */
TAGPORT_API int16_t TAGPORT_CALL rf_HL_authentication(int32_t handle, uint8_t mode, uint32_t serial,
                                                      uint8_t authentication_mode, uint8_t sector);

/* Reads `block` twice; the readings must agree (else TAGPORT_E_VERIFY).
 * `data`: room 20 bytes, required: the 16 block bytes, then the 4 bytes of
 * the serial number used. `out_serial`: required, the serial number used.
 * Both are written on success only. */
TAGPORT_API int16_t TAGPORT_CALL rf_HL_read(int32_t handle, uint8_t mode, uint8_t block, uint32_t serial, uint8_t *data,
                                            uint32_t *out_serial);

/* rf_HL_read, the block given as 32 upper-case hexadecimal characters and a
 * 0 byte. `text`: room 33 bytes, required. `out_serial`: required. Both are
 * written on success only. */
TAGPORT_API int16_t TAGPORT_CALL rf_HL_readhex(int32_t handle, uint8_t mode, uint8_t block, uint32_t serial, char *text,
                                               uint32_t *out_serial);

/* Writes the 16 bytes at `data` (required) to `block`, reads the block back
 * and compares (TAGPORT_E_VERIFY when it differs). `serial`: required, in
 * and out: the serial number to select, replaced by the one anticollision
 * finds (stored as soon as it is found). A sector trailer never reads back
 * as written (key A reads as zeros), so a trailer written this way reports
 * TAGPORT_E_VERIFY although it was written: use rf_changeb3 for trailers. */
TAGPORT_API int16_t TAGPORT_CALL rf_HL_write(int32_t handle, uint8_t mode, uint8_t block, uint32_t *serial,
                                             const uint8_t *data);

/* rf_HL_write with the data as 32 hexadecimal characters (required). A
 * malformed text gives TAGPORT_E_ARGUMENT and nothing is sent. */
TAGPORT_API int16_t TAGPORT_CALL rf_HL_writehex(int32_t handle, uint8_t mode, uint8_t block, uint32_t *serial,
                                                const char *text);

/* Writes `value` to both blocks of the value pair of `sector`, reads both
 * back and compares them (TAGPORT_E_VERIFY). The value 0xFFFFFFFF gives
 * TAGPORT_E_VALUE_FORMAT before anything is sent. `serial`: required, in and
 * out as for rf_HL_write. */
TAGPORT_API int16_t TAGPORT_CALL rf_HL_initval(int32_t handle, uint8_t mode, uint8_t sector, uint32_t value,
                                               uint32_t *serial);

/* Increments (decrements) the value pair of `sector` by `amount`: reads the
 * primary (TAGPORT_E_VALUE_READ or TAGPORT_E_VALUE_FORMAT when it cannot be
 * read or is inconsistent), checks the range (TAGPORT_E_VALUE_OVERFLOW,
 * TAGPORT_E_VALUE_TOO_SMALL), reads the mirror (TAGPORT_E_VERIFY when it
 * differs from the primary; the card is not changed), changes the primary,
 * copies it to the mirror, and reads both again (TAGPORT_E_VERIFY when they
 * differ). A call torn between the change and the copy leaves the pair
 * different; later calls then stop with TAGPORT_E_VERIFY until
 * rf_HL_initval sets the pair again.
 * `new_value`: required; receives the primary's new value once it is read
 * back (also when the mirror then differs). `out_serial`: required; the
 * serial number used, written on success only. */
TAGPORT_API int16_t TAGPORT_CALL rf_HL_increment(int32_t handle, uint8_t mode, uint8_t sector, uint32_t amount,
                                                 uint32_t serial, uint32_t *new_value, uint32_t *out_serial);
TAGPORT_API int16_t TAGPORT_CALL rf_HL_decrement(int32_t handle, uint8_t mode, uint8_t sector, uint32_t amount,
                                                 uint32_t serial, uint32_t *new_value, uint32_t *out_serial);

/* ---- DES ------------------------------------------------------------------ */

/* DES (FIPS 46) in ECB mode on the host, nothing sent to the reader. `key`:
 * 8 bytes (parity bits ignored). The n input bytes are processed as
 * ceil(n / 8) blocks, the last one completed with zero bytes; `output`
 * receives ceil(n / 8) * 8 bytes. Input and output may be the same buffer
 * (or overlap). n = 0 writes nothing and returns 0. Returns 0, or
 * TAGPORT_E_ARGUMENT when n > 0 and a pointer is null. */
TAGPORT_API int16_t TAGPORT_CALL rf_encrypt(const uint8_t *key, const uint8_t *input, uint16_t n, uint8_t *output);
TAGPORT_API int16_t TAGPORT_CALL rf_decrypt(const uint8_t *key, const uint8_t *input, uint16_t n, uint8_t *output);

/* DES of one 8-byte block on the reader, under the reader's own key: sends
 * 0x00 and the 8 bytes at `input` (required). `unused` is not used.
 * `output`: room 8 bytes, required, written on success only with the
 * reply's first 8 bytes. A good reply brings at least 8 bytes and at most 30
 * (longer: TAGPORT_E_REPLY_TOO_LONG). Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL des_op(int32_t handle, int32_t unused, const uint8_t *input, uint8_t *output);

/* ---- Reader peripherals ------------------------------------------------ */

/* The buzzer sounds for `duration` (the reader's unit). Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_beep(int32_t handle, uint16_t duration);

/* The LED display. A reader whose status text begins with "KELV" has four
 * digits; every other reader (also one whose status cannot be read) has
 * eight. Each display function first asks the reader for its status to know
 * which (whatever the length of its status text), then sends the display
 * command.
 *
 * Shows `value` with a decimal point on the `point`-th digit from the right
 * (1..4; 0 = no point). point above 4: TAGPORT_E_ARGUMENT, nothing sent. On
 * the four-digit display the value must be at most 9999 (else
 * TAGPORT_E_ARGUMENT after the status query) and leading zeros are shown; on
 * the eight-digit display leading zeros are blank (a value of 10000 or more
 * sends value / 1000 as its fifth digit code, which the reader shows as it
 * can). Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_disp(int32_t handle, uint8_t point, uint16_t value);

/* Shows eight digit codes, leftmost first: 0..9 a digit, +0x80 its decimal
 * point, 0x11 a minus sign, 0x0F or 0x10 nothing. `codes` (required) holds
 * `length` codes. Eight-digit display: `length` must be 8 (else
 * TAGPORT_E_ARGUMENT after the status query) and the codes are sent as they
 * are. Four-digit display: the first four codes count, whatever `length`
 * says (the buffer must hold them): their digits make the value (a code
 * whose low four bits are above 9 counts as 0) and the rightmost code with
 * 0x80 gives the point. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_disp8(int32_t handle, uint16_t length, const uint8_t *codes);

/* Shows the text of a number, `length` characters at `text` (required when
 * length > 0): digits, "-", and at most one "." directly after a digit; at
 * most eight characters besides the ".". Right-aligned, e.g. "-1.5" shows
 * as 10 10 10 10 10 11 81 05 through rf_disp8. A negative length or any
 * other text gives TAGPORT_E_ARGUMENT, nothing sent; the text is read no
 * further than its first bad character. The four-digit display shows only
 * the first four of the eight codes, where no right-aligned text lies whole:
 * there the call returns TAGPORT_E_ARGUMENT once the status query has shown
 * the display, and no display command is sent. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_disp_val(int32_t handle, int16_t length, const char *text);

/* The reader clock: 7 bytes of packed decimal (two digits per byte) in the
 * reader's field order. `time`: room 7 bytes, required; written on success
 * only. A good reply brings exactly 7 bytes (fewer:
 * TAGPORT_E_REPLY_TOO_SHORT, more: TAGPORT_E_REPLY_TOO_LONG). Returns a
 * status. */
TAGPORT_API int16_t TAGPORT_CALL rf_gettime(int32_t handle, uint8_t *time);

/* rf_gettime as 14 decimal digit characters, two per byte, high four bits
 * first (each four bits as "0" + their value mod 10). `text`: room 14
 * characters, required; exactly 14 are written on success, no 0 byte. The
 * reply as for rf_gettime. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_gettimehex(int32_t handle, char *text);

/* Sets the reader clock to the 7 bytes at `time` (required). Returns a
 * status. */
TAGPORT_API int16_t TAGPORT_CALL rf_settime(int32_t handle, const uint8_t *time);

/* rf_settime from 14 decimal digits (required): byte i = 16 * digit 2i +
 * digit 2i+1. Any other character gives TAGPORT_E_ARGUMENT, nothing sent;
 * the text is read no further than its first bad character. Returns a
 * status. */
TAGPORT_API int16_t TAGPORT_CALL rf_settimehex(int32_t handle, const char *text);

/* Settings bytes in reader memory: display mode (address 392), display
 * brightness (393), control mode (394). Each is one reader memory write;
 * the meaning of the values is the reader's. Return a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_disp_mode(int32_t handle, uint8_t mode);
TAGPORT_API int16_t TAGPORT_CALL rf_setbright(int32_t handle, uint8_t brightness);
TAGPORT_API int16_t TAGPORT_CALL rf_ctl_mode(int32_t handle, uint8_t mode);

/* Reader memory. The user area is addresses 0..383; the reader's serial
 * number is 16 bytes at 400. Transfers move in pieces of at most 40 bytes,
 * in address order; the first failing piece ends the call with its status
 * and the pieces before it stay moved (read: stay in `data`). A piece whose
 * reply is shorter than asked gives TAGPORT_E_REPLY_TOO_SHORT (longer:
 * TAGPORT_E_REPLY_TOO_LONG), and nothing of that piece is written.
 *
 * User area: `count` bytes at `address`; address + count must be at most
 * 384 and count at least 1, else TAGPORT_E_ARGUMENT, nothing sent. `data`:
 * room `count` bytes, required. */
TAGPORT_API int16_t TAGPORT_CALL rf_srd_eeprom(int32_t handle, uint16_t address, uint16_t count, uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL rf_swr_eeprom(int32_t handle, uint16_t address, uint16_t count, const uint8_t *data);

/* The reader's 16-byte serial number. `count` must be 16, else
 * TAGPORT_E_ARGUMENT, nothing sent. `serial`: room 16 bytes, required. */
TAGPORT_API int16_t TAGPORT_CALL rf_srd_snr(int32_t handle, uint16_t count, uint8_t *serial);
TAGPORT_API int16_t TAGPORT_CALL rf_swr_snr(int32_t handle, uint16_t count, const uint8_t *serial);

/* Add-on devices of some reader models. Multi-byte numbers travel high byte
 * first. Each function is one command; reply data beyond the room given
 * here give TAGPORT_E_REPLY_TOO_LONG and nothing is written.
 *
 * Two-line character LCD, 16 characters a line. The cursor positions are
 * 0..15 (line 1) and 64..79 (line 2), else TAGPORT_E_ARGUMENT. LCD_Line
 * writes `count` characters of `text` (required when count > 0) to `line`
 * (1 or 2) from column `start`; start + count must be at most 16, else
 * TAGPORT_E_ARGUMENT. Return a status. */
TAGPORT_API int16_t TAGPORT_CALL LCD_On(int32_t handle);
TAGPORT_API int16_t TAGPORT_CALL LCD_Off(int32_t handle);
TAGPORT_API int16_t TAGPORT_CALL LCD_Clear(int32_t handle);
TAGPORT_API int16_t TAGPORT_CALL LCD_move_cursor(int32_t handle, uint8_t position);
TAGPORT_API int16_t TAGPORT_CALL LCD_Line(int32_t handle, uint8_t line, uint8_t start, uint8_t count, const char *text);

/* Memory chips: an FM24C16 (2 KiB) and an AT45DB161B (2 MiB). At most 64
 * bytes a call (`count` above 64: TAGPORT_E_ARGUMENT, nothing sent); the
 * address is passed on unchecked. Reads: `data` has room `count` bytes and
 * is required; a good reply brings exactly `count` bytes, which are written
 * on success (fewer: TAGPORT_E_REPLY_TOO_SHORT, more:
 * TAGPORT_E_REPLY_TOO_LONG, nothing written). Writes: `data` is required
 * when count > 0. Return a status. */
TAGPORT_API int16_t TAGPORT_CALL FM24C16_Read(int32_t handle, uint16_t address, uint8_t count, uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL FM24C16_Write(int32_t handle, uint16_t address, uint8_t count, const uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL AT45DB161B_Read(int32_t handle, uint32_t address, uint16_t count, uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL AT45DB161B_Write(int32_t handle, uint32_t address, uint16_t count,
                                                  const uint8_t *data);

/* Keypad: `key` (required) receives the reader's two key bytes as first *
 * 256 + second on success (values are the reader's). A good reply brings at
 * least those 2 bytes; what follows them is not looked at. Returns a
 * status. */
TAGPORT_API int16_t TAGPORT_CALL Get_Keyboard(int32_t handle, uint16_t *key);

/* Digital I/O: `inputs` (required, room 1 byte) receives the input bits, the
 * reply's first byte, on success (a good reply brings at least that byte;
 * what follows is not looked at); IO_Output_Control sets the output bits.
 * Return a status. */
TAGPORT_API int16_t TAGPORT_CALL IO_Input_Control(int32_t handle, uint8_t *inputs);
TAGPORT_API int16_t TAGPORT_CALL IO_Output_Control(int32_t handle, uint8_t outputs);

/* Card transport unit: `state` (required, room 1 byte) receives its card
 * state byte, the reply's first, on success (values are the reader's; a good
 * reply brings at least that byte); FNK_PushCard pushes a card out. Return a
 * status. */
TAGPORT_API int16_t TAGPORT_CALL FNK_CheckCard(int32_t handle, uint8_t *state);
TAGPORT_API int16_t TAGPORT_CALL FNK_PushCard(int32_t handle);

/* ---- ISO 14443-4 processor cards, type B, contact cards and SAMs ------- */

/* Reply rooms. A function that passes a reply back whole writes exactly the
 * reply's data bytes (rf_get_datalen tells how many) into a buffer that must
 * hold TAGPORT_MAX_REPLY bytes, the most a reply can carry (the serial link
 * carries at most 155). Answers to reset and select and APDU answers are as
 * long as the card makes them: a good reply brings any length from 0 up to
 * that room. The reader runs the card protocols; the library passes header
 * and parameter bytes through unchanged. */
#define TAGPORT_MAX_REPLY 255

/* rf_desfile_pps: the card's answer does not begin with 0xD0 ORed with the
 * card identifier that rf_desfile_ats sent last. */
#define TAGPORT_E_PPS_ANSWER (-84)
/* rf_desfile_trn: the card's answer does not echo the block header. */
#define TAGPORT_E_BLOCK_ECHO (-85)
/* TCL_Command_PPS: the card's answer does not begin with 0xD0. */
#define TAGPORT_E_TCL_PPS_ANSWER (-95)

/* -- Type A processor cards -- */

/* Activates the type A processor card in the field. `reply`: room
 * TAGPORT_MAX_REPLY, required; receives its answer to select.
 * Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_pro_rst(int32_t handle, uint8_t *reply);

/* Sends an APDU to the activated card. `buffer` (required): three header
 * bytes, the length n (at most 246, else TAGPORT_E_ARGUMENT, nothing sent)
 * and n data bytes, sent as they lie. `reply`: room TAGPORT_MAX_REPLY,
 * required; receives the card's answer. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_pro_trn(int32_t handle, const uint8_t *buffer, uint8_t *reply);

/* Deactivates the card. Returns a status; reply discarded. */
TAGPORT_API int16_t TAGPORT_CALL rf_pro_halt(int32_t handle);

/* Activates the card with the card identifier `identifier` and remembers
 * the identifier (once the command is sent, whatever the answer) for
 * rf_desfile_pps. `reply`: room TAGPORT_MAX_REPLY, required; receives the
 * answer to select. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_desfile_ats(int32_t handle, uint8_t identifier, uint8_t *reply);

/* Parameter selection with the parameter byte. Returns 0 when the card's
 * answer begins with 0xD0 ORed with the remembered identifier (0 before any
 * rf_desfile_ats), TAGPORT_E_PPS_ANSWER when it does not,
 * TAGPORT_E_REPLY_TOO_SHORT when it is empty, or the exchange's status. */
TAGPORT_API int16_t TAGPORT_CALL rf_desfile_pps(int32_t handle, uint8_t parameter);

/* Sends one block: the block header and the n bytes at `data` (required when
 * n > 0; n at most 254, else TAGPORT_E_ARGUMENT, nothing sent). The library
 * does not number blocks: the caller gives each block's header, and the
 * card's answer must begin with it. On success `reply_length` (1 byte,
 * required) receives the answer's length less the header, and `reply_data`
 * (room TAGPORT_MAX_REPLY - 1, required) the answer after the header.
 * Returns 0, TAGPORT_E_BLOCK_ECHO (the answer does not begin with the block
 * header), TAGPORT_E_REPLY_TOO_SHORT (an empty answer), or the exchange's
 * status; nothing is written unless 0. */
TAGPORT_API int16_t TAGPORT_CALL rf_desfile_trn(int32_t handle, uint8_t block_header, const uint8_t *data, uint8_t n,
                                                uint8_t *reply_data, uint8_t *reply_length);

/* Parameter selection without a card identifier. Returns 0 when the card's
 * answer begins with 0xD0, TAGPORT_E_TCL_PPS_ANSWER when it does not,
 * TAGPORT_E_REPLY_TOO_SHORT when it is empty, or the exchange's status. */
TAGPORT_API int16_t TAGPORT_CALL TCL_Command_PPS(int32_t handle, uint8_t parameter);

/* -- The processor-card interface and the SAM slots -- */

/* Resets the card in the processor-card interface. `reply`: room
 * TAGPORT_MAX_REPLY, required; receives its answer to reset.
 * Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_cpu_rst(int32_t handle, uint8_t parameter, uint8_t *reply);

/* Sends an APDU to that card. `buffer` (required): two header bytes, the
 * length n (at most 252, else TAGPORT_E_ARGUMENT, nothing sent) and n data
 * bytes, sent as they lie. `reply`: room TAGPORT_MAX_REPLY, required.
 * Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_cpu_trn(int32_t handle, const uint8_t *buffer, uint8_t *reply);

/* The reader's SAM: reset (answer to reset into `reply`, room
 * TAGPORT_MAX_REPLY, required), APDU (`buffer` as for rf_cpu_trn), power
 * off. Return a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_sam_rst(int32_t handle, uint8_t parameter, uint8_t *reply);
TAGPORT_API int16_t TAGPORT_CALL rf_sam_trn(int32_t handle, const uint8_t *buffer, uint8_t *reply);
TAGPORT_API int16_t TAGPORT_CALL rf_sam_off(int32_t handle);

/* Four SAM slots. Two reader models number them with the same command codes
 * meaning different things: the rf_sam_sel_ functions serve one, the ARM_
 * functions the other; use the set of your reader. A slot outside the
 * function's range (0..3; 0..1 for rf_sam_sel_pps) gives TAGPORT_E_ARGUMENT
 * and nothing is sent.
 *
 * rf_sam_sel_rst, ARM_sam_sel_rst: reset the slot's SAM; `reply` (room
 * TAGPORT_MAX_REPLY, required) receives its answer to reset.
 * rf_sam_sel_trn: `buffer` as for rf_cpu_trn (n at most 252).
 * rf_sam_sel_pps, ARM_sam_sel_pps: parameter selection with two bytes;
 * reply discarded.
 * rf_sam_sel_trans: sends n, m and the n bytes at `data` (n at most 253);
 * on success exactly m bytes go to `reply` (room m, required): the
 * answer's first m bytes. A good answer brings at least m bytes (fewer:
 * TAGPORT_E_REPLY_TOO_SHORT, nothing written).
 * ARM_sam_sel_trn: sends n and the n bytes at `data` (n at most 254);
 * `reply`: room TAGPORT_MAX_REPLY, required.
 * All return a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_sam_sel_rst(int32_t handle, uint8_t slot, uint8_t parameter, uint8_t *reply);
TAGPORT_API int16_t TAGPORT_CALL rf_sam_sel_trn(int32_t handle, uint8_t slot, const uint8_t *buffer, uint8_t *reply);
TAGPORT_API int16_t TAGPORT_CALL rf_sam_sel_pps(int32_t handle, uint8_t slot, uint8_t first, uint8_t second);
TAGPORT_API int16_t TAGPORT_CALL rf_sam_sel_trans(int32_t handle, uint8_t slot, uint8_t n, const uint8_t *data,
                                                  uint8_t m, uint8_t *reply);
TAGPORT_API int16_t TAGPORT_CALL ARM_sam_sel_rst(int32_t handle, uint8_t slot, uint8_t parameter, uint8_t *reply);
TAGPORT_API int16_t TAGPORT_CALL ARM_sam_sel_trn(int32_t handle, uint8_t slot, uint8_t n, const uint8_t *data,
                                                 uint8_t *reply);
TAGPORT_API int16_t TAGPORT_CALL ARM_sam_sel_pps(int32_t handle, uint8_t slot, uint8_t first, uint8_t second);

/* -- Type B -- */

/* Wakes type B cards with the three bytes b1, b2, b3. `reply`: room
 * TAGPORT_MAX_REPLY, required; receives the card's answer (ATQB).
 * Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_requestb(int32_t handle, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t *reply);

/* Activates the card with this identifier: sends the identifier's 4 bytes
 * in the order they lie in memory, then p1, p2, p3 and, last, x.
 * Returns a status; reply discarded. */
TAGPORT_API int16_t TAGPORT_CALL rf_attrib(int32_t handle, uint32_t identifier, uint8_t x, uint8_t p1, uint8_t p2,
                                           uint8_t p3);

/* Transparent transmit (type B cards, and tags driven through it): sends the
 * header bytes h1, h2, h3, the length n and the n bytes at `data` (required
 * when n > 0). n must be at most 251, else TAGPORT_E_ARGUMENT, nothing sent.
 * `reply`: room TAGPORT_MAX_REPLY bytes, required; receives the reply data.
 * Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_apdu_trn(int32_t handle, uint8_t h1, uint8_t h2, uint8_t h3, uint8_t n,
                                             const uint8_t *data, uint8_t *reply);

/* Halts the type B card with this identifier (rf_apdu_trn with 0, 0, 0, 5
 * and 0x50 followed by the identifier's 4 bytes as they lie in memory). The
 * card's answer is the fifth reply byte: 0 gives 0, any other value is
 * returned as the status. TAGPORT_E_REPLY_TOO_SHORT when the reply has fewer
 * than five bytes; otherwise the exchange's status. */
TAGPORT_API int16_t TAGPORT_CALL rf_haltb(int32_t handle, uint32_t identifier);

/* -- Protocol and mode selection -- */

/* Both send the reader's protocol selection with the byte. Return a status;
 * reply discarded. */
TAGPORT_API int16_t TAGPORT_CALL rf_select_protocal(int32_t handle, uint8_t protocol);
TAGPORT_API int16_t TAGPORT_CALL set_work_mode(int32_t handle, uint8_t mode);

/* Sends `value` (low byte first), n and the n bytes at `data` (required when
 * n > 0; n at most 17, else TAGPORT_E_ARGUMENT, nothing sent).
 * Returns a status; reply discarded. */
TAGPORT_API int16_t TAGPORT_CALL mf2_protocol(int32_t handle, uint16_t value, uint8_t n, const uint8_t *data);

/* -- Card identification -- */

/* The 7-byte serial number of a card that keeps it in its first two blocks:
 * rf_request (mode 1), rf_anticoll, rf_select, then rf_read of block 0 (its
 * bytes 0..2 go to serial[0..2]) and of block 1 (its bytes 0..3 go to
 * serial[3..6]). `serial`: room 7, required. The card is not halted.
 * Returns the first non-zero status of the steps; when the second read
 * fails, serial[0..2] already hold the first part. */
TAGPORT_API int16_t TAGPORT_CALL rf_get_snr(int32_t handle, uint8_t *serial);

/* Asks the reader for the card in the field. `card`: room 4, required;
 * receives the first 4 reply bytes. TAGPORT_E_REPLY_TOO_SHORT (nothing
 * written) when the reply has fewer; otherwise a status. */
TAGPORT_API int16_t TAGPORT_CALL SeekCard(int32_t handle, uint8_t *card);

/* Asks the reader which card is in the field. `type` (room 1, required)
 * receives reply byte 0, `card` (room 4, required) bytes 1..4.
 * TAGPORT_E_REPLY_TOO_SHORT (nothing written) when the reply has fewer than
 * five bytes; otherwise a status. */
TAGPORT_API int16_t TAGPORT_CALL open_card(int32_t handle, uint8_t *type, uint8_t *card);

/* ---- ISO 15693 vicinity cards ----------------------------------------- */

/* UIDs are 8 bytes in the order the card sends them, least significant
 * first (the last byte is 0xE0); blocks are 4 bytes.
 *
 * Flags. The ISO 15693 functions take the caller's flags, of which only the
 * low three bits count:
 *   bit 0  inventories: an AFI is given (only cards of that family answer);
 *          other commands: the selected card is addressed (select flag);
 *   bit 1  inventories: one time slot instead of sixteen; other commands:
 *          the card with `uid` is addressed (the UID is then required, else
 *          TAGPORT_E_ARGUMENT; without this bit `uid` is not read and may be
 *          null);
 *   bit 2  the option flag, where a function says so.
 * The EAS functions use bit 0 only.
 *
 * Statuses. Besides the link's statuses and TAGPORT_E_ARGUMENT: a non-zero
 * status byte of the reader at the head of its reply (1..255; the meanings
 * are the reader's), or the card's ISO 15693 error code (1..255) when the
 * card answered with an error; TAGPORT_E_ERROR_WITHOUT_CODE when the card
 * flagged an error without a code; TAGPORT_E_REPLY_TOO_SHORT when the reply
 * ends before what the function must read from it; TAGPORT_E_REPLY_TOO_LONG
 * when it does not fit the function's area. Nothing is written to the
 * caller's area unless the status is 0. */

/* The rooms of the areas whose length the function fixes. */
#define TAGPORT_INVENTORY_ROOM 145 /* a count byte and 9 bytes for each of 16 cards */
#define TAGPORT_SYSINFO_ROOM 14    /* a length byte and at most 13 bytes */
#define TAGPORT_EAS_ROOM 32        /* the EAS sequence */

/* rf_write_2_blocks: the block number is odd. rf_config_mode: the mode is
 * neither 0 nor 1. Nothing is sent. */
#define TAGPORT_E_ODD_BLOCK (-49)
#define TAGPORT_E_CONFIG_MODE (-49)
/* rf_write_single_block: the block read back differs from the data written. */
#define TAGPORT_E_BLOCK_DIFFERS (-65)
/* rf_icode_set_port: the reader did not echo the port. */
#define TAGPORT_E_PORT_ECHO (-83)

/* Inventory: the cards that answer (flags bit 0: of the family `afi`;
 * bit 1: in one slot, else in sixteen slots by the low four bits of their
 * UID). `out`: room TAGPORT_INVENTORY_ROOM, required; receives a count byte
 * and then each card's DSFID and UID. One slot: the count is 9, the bytes
 * after it. Sixteen slots: the count counts itself (10 for one card, 19 for
 * two, 145 for sixteen, the whole room); returns 1 (out untouched) when no
 * card was found; cards whose answers collided in a slot are not listed. A
 * sixteen-slot reply holds every slot (one byte for a slot without a card,
 * twelve for a card); one that ends before its sixteenth slot may have lost
 * a card and is refused with TAGPORT_E_REPLY_TOO_SHORT. */
TAGPORT_API int16_t TAGPORT_CALL rf_inventory(int32_t handle, uint8_t flags, uint8_t afi, uint8_t *out);

/* Selects the card with `uid` (required); another selected card returns to
 * ready. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_select_uid(int32_t handle, const uint8_t *uid);

/* Returns the addressed card (flags bit 0 or 1) to the ready state.
 * Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_reset_to_ready(int32_t handle, uint8_t flags, const uint8_t *uid);

/* Sends the card with `uid` (required) quiet: it stops answering
 * inventories until it is selected or reset to ready. Returns a status
 * (the reader's only; a quiet card does not answer). */
TAGPORT_API int16_t TAGPORT_CALL rf_stay_quiet(int32_t handle, const uint8_t *uid);

/* System information of the addressed card. `out`: room TAGPORT_SYSINFO_ROOM,
 * required; receives the length N (9 to 13), then the information flags, the
 * UID, and one byte each of DSFID, AFI, memory size and IC reference when
 * flags bits 0..3 announce them. TAGPORT_E_REPLY_TOO_SHORT when the reply
 * lacks what its flags announce. */
TAGPORT_API int16_t TAGPORT_CALL rf_get_sysinfo(int32_t handle, uint8_t flags, const uint8_t *uid, uint8_t *out);

/* Reads `count` blocks from `first` (with flags bit 2, each block comes
 * after its security status byte). `out`: room TAGPORT_MAX_REPLY, required;
 * receives the length L of the data (one byte) and the L bytes. After its
 * two status bytes a good reply brings exactly the blocks asked for: 4 *
 * count bytes, 5 * count with flags bit 2 (fewer: TAGPORT_E_REPLY_TOO_SHORT,
 * more: TAGPORT_E_REPLY_TOO_LONG). */
TAGPORT_API int16_t TAGPORT_CALL rf_read_mulblock(int32_t handle, uint8_t flags, uint8_t first, uint8_t count,
                                                  const uint8_t *uid, uint8_t *out);

/* Writes `count` blocks (at most 60, else TAGPORT_E_ARGUMENT, nothing sent)
 * from `first`: the 4 * count bytes at `data` (required when count > 0).
 * Flags bit 2: option. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_write_mulblock(int32_t handle, uint8_t flags, uint8_t first, uint8_t count,
                                                   const uint8_t *uid, const uint8_t *data);

/* Locks a block for good. Flags bit 2: option. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_lock_block(int32_t handle, uint8_t flags, uint8_t block, const uint8_t *uid);

/* Writes the card's AFI / DSFID; locks them for good. Flags bit 2: option.
 * Return a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_write_AFI(int32_t handle, uint8_t flags, uint8_t afi, const uint8_t *uid);
TAGPORT_API int16_t TAGPORT_CALL rf_write_DSFID(int32_t handle, uint8_t flags, uint8_t dsfid, const uint8_t *uid);
TAGPORT_API int16_t TAGPORT_CALL rf_lock_DSFID(int32_t handle, uint8_t flags, const uint8_t *uid);
TAGPORT_API int16_t TAGPORT_CALL rf_lock_AFI(int32_t handle, uint8_t flags, const uint8_t *uid);

/* The security status byte of `count` blocks from `first` (bit 0: locked).
 * `out` as for rf_read_mulblock; a good reply brings exactly `count` bytes
 * after its status bytes. */
TAGPORT_API int16_t TAGPORT_CALL rf_get_mulblock_security(int32_t handle, uint8_t flags, uint8_t first, uint8_t count,
                                                          const uint8_t *uid, uint8_t *out);

/* Inventory that also reads `count` blocks from `first` of every card that
 * answers (flags bits 0 and 1 as for rf_inventory; bit 2: each entry starts
 * with the card's UID). An entry is E = 4 * count bytes (plus 8 with bit 2).
 * `out`: room TAGPORT_MAX_REPLY, required; receives the total length of the
 * entries (one byte; 0 when no card answered in sixteen slots) and the
 * entries. A sixteen-slot reply holds every slot, as for rf_inventory. The
 * fast variant asks the cards for their fast data rate. */
TAGPORT_API int16_t TAGPORT_CALL rf_inventory_read(int32_t handle, uint8_t flags, uint8_t afi, uint8_t first,
                                                   uint8_t count, uint8_t *out);
TAGPORT_API int16_t TAGPORT_CALL rf_fast_inventory_read(int32_t handle, uint8_t flags, uint8_t afi, uint8_t first,
                                                        uint8_t count, uint8_t *out);

/* Electronic article surveillance (flags bit 0: the selected card, else
 * every ready card): set, clear and lock the EAS bit. Return a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_set_EAS(int32_t handle, uint8_t flags);
TAGPORT_API int16_t TAGPORT_CALL rf_clear_EAS(int32_t handle, uint8_t flags);
TAGPORT_API int16_t TAGPORT_CALL rf_lock_EAS(int32_t handle, uint8_t flags);

/* EAS alarm: a card whose EAS bit is set answers with its EAS sequence.
 * `out`: room TAGPORT_EAS_ROOM, required; receives the 32 bytes, reply
 * bytes 3 to 34. A good reply brings at least those 35 bytes (fewer:
 * TAGPORT_E_REPLY_TOO_SHORT); bytes after them are not looked at. Returns a
 * status (the reader's status byte when no card answered). */
TAGPORT_API int16_t TAGPORT_CALL rf_alarm_EAS(int32_t handle, uint8_t flags, uint8_t *out);

/* Writes the 8 bytes at `data` (required) to the even block `block` and the
 * next one (TAGPORT_E_ODD_BLOCK for an odd block, nothing sent); locks two
 * blocks. The option flag is always set. Return a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_write_2_blocks(int32_t handle, uint8_t flags, uint8_t block, const uint8_t *uid,
                                                   const uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL rf_lock_2_blocks(int32_t handle, uint8_t flags, uint8_t block, const uint8_t *uid);

/* Writes the 4 bytes at `data` (required) to a block and reads it back
 * (rf_write_mulblock, then rf_read_mulblock, both with the option flag).
 * The write's own status is not examined. Returns 0 when the block holds the
 * data, TAGPORT_E_BLOCK_DIFFERS when not, TAGPORT_E_REPLY_TOO_SHORT when the
 * read brought fewer than 4 bytes, or the read's status. */
TAGPORT_API int16_t TAGPORT_CALL rf_write_single_block(int32_t handle, uint8_t flags, uint8_t block, const uint8_t *uid,
                                                       const uint8_t *data);

/* -- The reader's older time-slot command set --
 *
 * These work in T time slots, T chosen by the last rf_icode_anticoll (1
 * until then; rf_get_timeslots reports it, 0 standing for 256). Each passes
 * the reader's reply to `out` (required), whose room is the reply size the
 * function expects, at most TAGPORT_MAX_REPLY; a good reply brings exactly
 * that size (fewer: TAGPORT_E_REPLY_TOO_SHORT, more:
 * TAGPORT_E_REPLY_TOO_LONG; a size above TAGPORT_MAX_REPLY, as 256 slots
 * ask, no reply can bring). Functions that read the first reply byte need at
 * least that byte (an empty reply: TAGPORT_E_REPLY_TOO_SHORT) and look at
 * nothing after it. */

/* Passes two configuration bytes; the reader's first reply byte, when not 0,
 * is returned as the status. */
TAGPORT_API int16_t TAGPORT_CALL rf_icode_config(int32_t handle, uint8_t p1, uint8_t p2);
/* The module's information. `out`: room 3. */
TAGPORT_API int16_t TAGPORT_CALL rf_icode_get_info(int32_t handle, uint8_t *out);
/* Sets the module's port; TAGPORT_E_PORT_ECHO when the reply does not echo it. */
TAGPORT_API int16_t TAGPORT_CALL rf_icode_set_port(int32_t handle, uint8_t port);
/* Reads the module's port. `port`: room 1. */
TAGPORT_API int16_t TAGPORT_CALL rf_icode_get_port(int32_t handle, uint8_t *port);

/* Slot indexes 0..7 stand for 1, 4, 8, 16, 32, 64, 128 and 256 slots; a
 * larger index gives TAGPORT_E_ARGUMENT and nothing is sent.
 * rf_icode_read_unselected: reads `count` blocks from `first` of the cards
 * not selected, in the index's S slots (T does not change); `flag` is not
 * used. `out`: room S * (4 * count + 1), at most TAGPORT_MAX_REPLY.
 * rf_icode_anticoll: T := the index's slot count (before the exchange,
 * whatever its outcome), then the cards' serial numbers, selecting them when
 * `flag` is not 0. `out`: room T * 8, at most TAGPORT_MAX_REPLY. */
TAGPORT_API int16_t TAGPORT_CALL rf_icode_read_unselected(int32_t handle, uint8_t flag, uint8_t slot_index,
                                                          uint8_t first, uint8_t count, uint8_t *out);
TAGPORT_API int16_t TAGPORT_CALL rf_icode_anticoll(int32_t handle, uint8_t flag, uint8_t slot_index, uint8_t *out);

/* Reads `count` (0..16) blocks from `first` (0..15; else TAGPORT_E_ARGUMENT,
 * nothing sent) of the selected cards. `out`: room T * (4 * count + 1), at
 * most TAGPORT_MAX_REPLY. */
TAGPORT_API int16_t TAGPORT_CALL rf_icode_read(int32_t handle, uint8_t first, uint8_t count, uint8_t *out);

/* Writes the 4 bytes at `data` (required) to block `block` (0..15; else
 * TAGPORT_E_ARGUMENT) of the selected cards in the slots whose bit is set in
 * `slot_mask` (required; ceil(T / 8) bytes, slot 0 in bit 0 of the first
 * byte; 32 bytes for 256 slots). Only the low five bits of `flags` are sent.
 * `out`: room T, at most TAGPORT_MAX_REPLY. */
TAGPORT_API int16_t TAGPORT_CALL rf_icode_write(int32_t handle, uint8_t flags, uint8_t block, const uint8_t *data,
                                                const uint8_t *slot_mask, uint8_t *out);

/* Halts cards: sends `b` and the 4 bytes at `four` (required). `out`: room
 * T, at most TAGPORT_MAX_REPLY. */
TAGPORT_API int16_t TAGPORT_CALL rf_icode_halt(int32_t handle, uint8_t b, const uint8_t *four, uint8_t *out);

/* Wakes the halted cards; the reader's first reply byte, when not 0, is
 * returned as the status. */
TAGPORT_API int16_t TAGPORT_CALL rf_reset_quiet_bit(int32_t handle);

/* The reader's EAS test. `out`: room 1. */
TAGPORT_API int16_t TAGPORT_CALL rf_eas(int32_t handle, uint8_t *out);

/* Mode 0: rf_icode_config(handle, 2, value); mode 1: the reader's vicinity
 * mode command with [1, value] (reply discarded); any other mode:
 * TAGPORT_E_CONFIG_MODE, nothing sent. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_config_mode(int32_t handle, uint8_t mode, uint8_t value);

/* T, the slot count of the older set (0..255; 0 stands for 256). No reader
 * involved. */
TAGPORT_API int16_t TAGPORT_CALL rf_get_timeslots(void);

/* The data length of the last reply whose status was 0 (0..255), from any
 * function. Call it right after the function whose reply it measures. No
 * reader involved. */
TAGPORT_API int16_t TAGPORT_CALL rf_get_datalen(void);

/* ---- Other tag families ----------------------------------------------- */

/* AT88RF020 tags. Each call sends one 10-byte tag command through
 * rf_apdu_trn (header 0, 0, 0): [identifier * 16 + operation (kept to 8
 * bits, so the identifier's low four bits count), page or 0, 8 bytes of
 * data, zeros where the operation carries less]. The reply may hold at most
 * 20 bytes: 3 the reader adds, the tag's answer length n, then n answer
 * bytes: the command byte echoed, then the page (read) or the tag's status.
 * Beyond the statuses of the exchange these calls return:
 *   TAGPORT_E_REPLY_TOO_LONG   the reply has more than 20 bytes, or n > 16;
 *   TAGPORT_E_REPLY_TOO_SHORT  n < 2, or the reply ends before n bytes;
 *   TAGPORT_E_WRONG_ECHO       the answer does not begin with the command
 *                              byte (and at88rf020_read: a page echo of 0
 *                              for another page);
 * and nothing is written then.
 *
 * Read: when the answer echoes the page, its n - 2 data bytes go to `data`
 * (required, room 14 bytes; a page is 8) and the result is 0; otherwise the
 * tag's answer byte (1..255) is returned. */
TAGPORT_API int16_t TAGPORT_CALL at88rf020_read(int32_t handle, uint8_t identifier, uint8_t page, uint8_t *data);

/* The other operations return 0 when the low four bits of the tag's status
 * byte are 0, else that whole byte (1..255). Data: write 8 bytes to a page,
 * lock 4 bytes, check 8 bytes, count 6 bytes; all required. */
TAGPORT_API int16_t TAGPORT_CALL at88rf020_write(int32_t handle, uint8_t identifier, uint8_t page, const uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL at88rf020_lock(int32_t handle, uint8_t identifier, const uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL at88rf020_check(int32_t handle, uint8_t identifier, const uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL at88rf020_deselect(int32_t handle, uint8_t identifier);
TAGPORT_API int16_t TAGPORT_CALL at88rf020_count(int32_t handle, uint8_t identifier, const uint8_t *data);

/* SRIX4K tags. Every reply may hold at most 20 bytes (more:
 * TAGPORT_E_REPLY_TOO_LONG, nothing written). Out buffers are required and
 * written on success only, with the first bytes of the reply; a good reply
 * brings at least them (fewer: TAGPORT_E_REPLY_TOO_SHORT).
 *
 * srix4k_poll: `chip_id` (room 1) receives the chip identifier that
 * srix4k_select expects. srix4k_select: the reply must begin with the same
 * identifier, else TAGPORT_E_SRIX4K_SELECT (an empty reply:
 * TAGPORT_E_REPLY_TOO_SHORT). srix4k_read / srix4k_write: a 4-byte block
 * (`data` room 4). srix4k_getuid: `uid` room 8. Return a status. */
#define TAGPORT_E_SRIX4K_SELECT (-86)
TAGPORT_API int16_t TAGPORT_CALL srix4k_poll(int32_t handle, uint8_t *chip_id);
TAGPORT_API int16_t TAGPORT_CALL srix4k_select(int32_t handle, uint8_t chip_id);
TAGPORT_API int16_t TAGPORT_CALL srix4k_completion(int32_t handle);
TAGPORT_API int16_t TAGPORT_CALL srix4k_reset_to_inventory(int32_t handle);
TAGPORT_API int16_t TAGPORT_CALL srix4k_read(int32_t handle, uint8_t block, uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL srix4k_write(int32_t handle, uint8_t block, const uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL srix4k_getuid(int32_t handle, uint8_t *uid);

/* AT080 cards. Bytes and values are passed to the card as they are; 16-bit
 * values travel low byte first. Pointers are required. The reply may hold
 * at most 5 bytes (10 for at080_read_val, at080_write_key and
 * at080_write_afi, 17 for at080_read); more gives TAGPORT_E_REPLY_TOO_LONG.
 *
 * Calls that return data write the reply's first bytes on success only, and
 * a good reply brings at least them (fewer: TAGPORT_E_REPLY_TOO_SHORT):
 * at080_request `serial` room 4, at080_read `data` room 16, at080_read_val
 * and at080_common_decrement `value` / `result` room 4.
 * The others check that the reply begins with their command code and
 * return their own status when it does not (an empty reply:
 * TAGPORT_E_REPLY_TOO_SHORT): */
#define TAGPORT_E_AT080_WRITE (-65)     /* at080_write */
#define TAGPORT_E_AT080_AUTHEN (-87)    /* at080_authen */
#define TAGPORT_E_AT080_WRITE_VAL (-88) /* at080_write_val */
#define TAGPORT_E_AT080_DECREMENT (-89) /* at080_decrement */
#define TAGPORT_E_AT080_COMMIT (-90)    /* at080_commit */
#define TAGPORT_E_AT080_HALT (-91)      /* at080_halt */
#define TAGPORT_E_AT080_INCREMENT (-92) /* at080_increment */
#define TAGPORT_E_AT080_WRITE_KEY (-93) /* at080_write_key */
#define TAGPORT_E_AT080_WRITE_AFI (-94) /* at080_write_afi */
TAGPORT_API int16_t TAGPORT_CALL at080_request(int32_t handle, uint8_t *serial);
/* Payload: value (low byte first), b, the 8 key bytes. */
TAGPORT_API int16_t TAGPORT_CALL at080_authen(int32_t handle, uint16_t value, uint8_t b, const uint8_t *key);
TAGPORT_API int16_t TAGPORT_CALL at080_read(int32_t handle, uint8_t block, uint8_t *data);
/* Writes the 16 bytes at `data` to a block. */
TAGPORT_API int16_t TAGPORT_CALL at080_write(int32_t handle, uint8_t block, const uint8_t *data);
/* The value operations send a, b and 4 bytes. */
TAGPORT_API int16_t TAGPORT_CALL at080_write_val(int32_t handle, uint8_t a, uint8_t b, const uint8_t *value);
TAGPORT_API int16_t TAGPORT_CALL at080_read_val(int32_t handle, uint8_t a, uint8_t b, uint8_t *value);
TAGPORT_API int16_t TAGPORT_CALL at080_decrement(int32_t handle, uint8_t a, uint8_t b, const uint8_t *amount);
TAGPORT_API int16_t TAGPORT_CALL at080_increment(int32_t handle, uint8_t a, uint8_t b, const uint8_t *amount);
/* Decrements and returns 4 reply bytes in `result` without an echo check. */
TAGPORT_API int16_t TAGPORT_CALL at080_common_decrement(int32_t handle, uint8_t a, uint8_t b, const uint8_t *amount,
                                                        uint8_t *result);
TAGPORT_API int16_t TAGPORT_CALL at080_commit(int32_t handle);
TAGPORT_API int16_t TAGPORT_CALL at080_halt(int32_t handle);
/* Payload: b, the 4 key bytes. */
TAGPORT_API int16_t TAGPORT_CALL at080_write_key(int32_t handle, uint8_t b, const uint8_t *key);
/* Payload: value (low byte first), c, d. */
TAGPORT_API int16_t TAGPORT_CALL at080_write_afi(int32_t handle, uint16_t value, uint8_t c, uint8_t d);

/* ---- Hexadecimal text helpers (no reader involved) --------------------- */

/* Writes the `count` bytes at `bytes` as 2*count upper-case hexadecimal
 * characters (high nibble first) and a 0 byte. `text`: room 2*count + 1.
 * Returns 0, or TAGPORT_E_ARGUMENT when a pointer is null. */
TAGPORT_API int16_t TAGPORT_CALL hex_a(const uint8_t *bytes, char *text, uint8_t count);

/* Converts `count` hexadecimal characters (0-9, A-F, a-f; first character of
 * a pair = high nibble) into count/2 bytes and writes a 0 byte at
 * bytes[count/2]. `bytes`: room count/2 + 1. An odd count converts count/2
 * pairs and ignores the last character. Returns 0; -1 at the first other
 * character (the bytes converted so far stay written, no 0 byte is added,
 * and no character after the bad one is read); TAGPORT_E_ARGUMENT when a
 * pointer is null. */
TAGPORT_API int16_t TAGPORT_CALL a_hex(const char *text, uint8_t *bytes, uint8_t count);

#ifdef __cplusplus
}
#endif

#endif /* TAGPORT_H */
