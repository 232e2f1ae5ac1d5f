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
 * When the status is not 0 nothing is written to the caller's reply buffer
 * (rf_get_status and rf_card say what they write before the exchange).
 *
 * Buffers. The caller owns every buffer; the library keeps no pointer after
 * a call returns and allocates nothing per call. Each output buffer has a
 * fixed room, given at its function below. A reply whose data do not fit
 * that room is refused with TAGPORT_E_REPLY_TOO_LONG and nothing is written.
 * A null pointer where a buffer is required gives TAGPORT_E_ARGUMENT and
 * nothing is sent.
 *
 * Byte-wide arguments use the low 8 bits of the value passed.
 *
 * Library state. The link kind (serial or USB), the frame check mode, the
 * sequence counter, the USB reply timeout and poll interval, the reader mode
 * and the RS-485 host flag are kept once per process, not per handle. The
 * link kind chosen by the latest rf_init decides the frame format for every
 * handle. There are no locks: callers must not run two calls at the same
 * time, and one process serves one reader.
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
/* The reply is shorter than what the function must read from it (for
 * example a length or a field that the reply does not reach). Nothing is
 * written. */
#define TAGPORT_E_REPLY_TOO_SHORT (-101)
/* The reply does not echo what the command sent, where the function checks
 * an echo and has no status of its own for a mismatch. Nothing is written. */
#define TAGPORT_E_WRONG_ECHO (-102)

/* ---- Opening, closing and link settings ------------------------------- */

/* Opens the reader. A USB reader (vendor 0x10C4, product 0x82CD), when one is
 * present, always wins: port and baud are then ignored, and the USB reply
 * timeout and poll interval are reset to 5000 ms and 10 ms. Otherwise the
 * serial port `port` (0 = COM1) is opened raw 8N1 at `baud` (1200, 9600,
 * 14400, 19200, 28800, 38400, 57600 or 115200; any other value means 9600)
 * and probed with rf_get_status in the current check mode.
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

/* Reads the reader's input port. `value`: room 1 byte, required.
 * Returns a status. */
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
 * reader's status data are copied to the front. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_get_status(int32_t handle, uint8_t *status);

/* Passes two configuration bytes to the reader. Returns a status, but
 * TAGPORT_E_CHECK whenever the command cannot be sent. Reply discarded. */
TAGPORT_API int16_t TAGPORT_CALL rf_config(int32_t handle, uint8_t a, uint8_t b);

/* Wakes a card. Only bits 0 and 7 of `mode` are sent (mode & 0x81).
 * `tag_type`: room 2 bytes, required (the card's answer). Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_request(int32_t handle, uint8_t mode, uint8_t *tag_type);
/* As rf_request, with the reader's other request command. */
TAGPORT_API int16_t TAGPORT_CALL rf_request_std(int32_t handle, uint8_t mode, uint8_t *tag_type);

/* Anticollision: the serial number of one card in the field. `serial`:
 * required; its 4 bytes receive the serial number in the order the reader
 * sends them, which rf_select and rf_check_write send back unchanged.
 * Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_anticoll(int32_t handle, uint8_t bit_count, uint32_t *serial);

/* Anticollision of one cascade level. `serial_part`: room 4 bytes, required.
 * Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_anticoll_level(int32_t handle, uint8_t level, uint8_t *serial_part);

/* Selects the card with this serial number (as rf_anticoll delivered it).
 * `size`: room 1 byte, required (the card's answer). Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_select(int32_t handle, uint32_t serial, uint8_t *size);

/* Selects the card whose 4 serial-number bytes lie at `serial` (required,
 * sent in memory order). `size`: room 1 byte, required. Returns a status. */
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

/* Reads a 16-byte block. `data`: room 16 bytes, required. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_read(int32_t handle, uint8_t block, uint8_t *data);

/* Writes the 16 bytes at `data` (required) to a block. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_write(int32_t handle, uint8_t block, const uint8_t *data);

/* Sets / clears one of the reader's control bits. Return a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_set_control_bit(int32_t handle, uint8_t bit);
TAGPORT_API int16_t TAGPORT_CALL rf_clr_control_bit(int32_t handle, uint8_t bit);

/* Request (with `mode`), anticollision and select in one call. `serial`:
 * required; written only on success, with the card's serial number as
 * rf_anticoll delivers it. Returns the first non-zero status of the steps. */
TAGPORT_API int16_t TAGPORT_CALL rf_card(int32_t handle, uint8_t mode, uint32_t *serial);

/* rf_load_key with the key given as 12 hexadecimal characters (0-9, A-F,
 * a-f; required). A malformed text gives TAGPORT_E_ARGUMENT and nothing is
 * sent; the text is read no further than its first bad character. */
TAGPORT_API int16_t TAGPORT_CALL rf_load_key_hex(int32_t handle, uint8_t mode, uint8_t sector, const char *key);

/* rf_read, then the 16 bytes as 32 upper-case hexadecimal characters and a
 * 0 byte. `text`: room 33 bytes, required; not touched on failure.
 * Returns rf_read's status. */
TAGPORT_API int16_t TAGPORT_CALL rf_read_hex(int32_t handle, uint8_t block, char *text);

/* rf_write with the data given as 32 hexadecimal characters (required).
 * A malformed text gives TAGPORT_E_ARGUMENT and nothing is sent. */
TAGPORT_API int16_t TAGPORT_CALL rf_write_hex(int32_t handle, uint8_t block, const char *text);

/* Verifies a block against 16 expected bytes (`data`, required): request
 * (mode 1), select `serial`, authenticate sector block / 4 with `mode`
 * (0..7, else TAGPORT_E_ARGUMENT before anything is sent), read the block,
 * compare. Returns 0 when equal, TAGPORT_E_VERIFY when not, or the first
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
 * Returns 0, TAGPORT_E_VALUE_READ when the block cannot be read,
 * TAGPORT_E_VALUE_FORMAT when its copies disagree. */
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
 * field 4 for slot 0, 5 for slot 1), with no transfer. Returns the status of
 * that command, TAGPORT_E_VALUE_READ when block 4 cannot be read, or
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
 * failing step left it (selected, perhaps authenticated).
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
TAGPORT_API int16_t TAGPORT_CALL rf_HL_read(int32_t handle, uint8_t mode, uint8_t block, uint32_t serial,
                                            uint8_t *data, uint32_t *out_serial);

/* rf_HL_read, the block given as 32 upper-case hexadecimal characters and a
 * 0 byte. `text`: room 33 bytes, required. `out_serial`: required. Both are
 * written on success only. */
TAGPORT_API int16_t TAGPORT_CALL rf_HL_readhex(int32_t handle, uint8_t mode, uint8_t block, uint32_t serial,
                                               char *text, uint32_t *out_serial);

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
 * `output`: room 8 bytes, required, written on success only. A reply longer
 * than 30 bytes gives TAGPORT_E_REPLY_TOO_LONG. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL des_op(int32_t handle, int32_t unused, const uint8_t *input, uint8_t *output);

/* ---- ISO 14443-4 processor cards, type B, contact cards and SAMs ------- */

/* Reply rooms. A function that passes a reply back whole writes exactly the
 * reply's data bytes (rf_get_datalen tells how many) into a buffer that must
 * hold TAGPORT_MAX_REPLY bytes, the most a reply can carry. */
#define TAGPORT_MAX_REPLY 255

/* Transparent transmit (type B cards, and tags driven through it): sends the
 * header bytes h1, h2, h3, the length n and the n bytes at `data` (required
 * when n > 0). n must be at most 251, else TAGPORT_E_ARGUMENT, nothing sent.
 * `reply`: room TAGPORT_MAX_REPLY bytes, required; receives the reply data.
 * Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_apdu_trn(int32_t handle, uint8_t h1, uint8_t h2, uint8_t h3, uint8_t n,
                                             const uint8_t *data, uint8_t *reply);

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
