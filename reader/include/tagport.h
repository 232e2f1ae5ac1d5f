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
 * are. Four-digit display: only the first four codes count (of those given):
 * their digits make the value (a code whose low four bits are above 9 counts
 * as 0) and the rightmost code with 0x80 gives the point. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_disp8(int32_t handle, uint16_t length, const uint8_t *codes);

/* Shows the text of a number, `length` characters at `text` (required when
 * length > 0): digits, "-", and at most one "." directly after a digit; at
 * most eight characters besides the ".". Right-aligned, e.g. "-1.5" shows
 * as 10 10 10 10 10 11 81 05 through rf_disp8. A negative length or any
 * other text gives TAGPORT_E_ARGUMENT, nothing sent; the text is read no
 * further than its first bad character. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_disp_val(int32_t handle, int16_t length, const char *text);

/* The reader clock: 7 bytes of packed decimal (two digits per byte) in the
 * reader's field order. `time`: room 7 bytes, required; written on success
 * only (zeros where the reader sent fewer). A reply of more than 7 bytes
 * gives TAGPORT_E_REPLY_TOO_LONG. Returns a status. */
TAGPORT_API int16_t TAGPORT_CALL rf_gettime(int32_t handle, uint8_t *time);

/* rf_gettime as 14 decimal digit characters, two per byte, high four bits
 * first (each four bits as "0" + their value mod 10). `text`: room 14
 * characters, required; exactly 14 are written on success, no 0 byte. */
TAGPORT_API int16_t TAGPORT_CALL rf_gettimehex(int32_t handle, char *text);

/* Sets the reader clock to the 7 bytes at `time` (required). */
TAGPORT_API int16_t TAGPORT_CALL rf_settime(int32_t handle, const uint8_t *time);

/* rf_settime from 14 decimal digits (required): byte i = 16 * digit 2i +
 * digit 2i+1. Any other character gives TAGPORT_E_ARGUMENT, nothing sent;
 * the text is read no further than its first bad character. */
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
TAGPORT_API int16_t TAGPORT_CALL rf_swr_eeprom(int32_t handle, uint16_t address, uint16_t count,
                                               const uint8_t *data);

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
TAGPORT_API int16_t TAGPORT_CALL LCD_Line(int32_t handle, uint8_t line, uint8_t start, uint8_t count,
                                          const char *text);

/* Memory chips: an FM24C16 (2 KiB) and an AT45DB161B (2 MiB). At most 64
 * bytes a call (`count` above 64: TAGPORT_E_ARGUMENT, nothing sent); the
 * address is passed on unchecked. Reads: `data` has room `count` bytes and
 * is required; on success `count` bytes are written, zeros where the reply
 * was shorter; a reply longer than `count` gives TAGPORT_E_REPLY_TOO_LONG.
 * Writes: `data` is required when count > 0. Return a status. */
TAGPORT_API int16_t TAGPORT_CALL FM24C16_Read(int32_t handle, uint16_t address, uint8_t count, uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL FM24C16_Write(int32_t handle, uint16_t address, uint8_t count,
                                               const uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL AT45DB161B_Read(int32_t handle, uint32_t address, uint16_t count, uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL AT45DB161B_Write(int32_t handle, uint32_t address, uint16_t count,
                                                  const uint8_t *data);

/* Keypad: `key` (required) receives the reader's two key bytes as first *
 * 256 + second on success (values are the reader's). Reply room 2 bytes. */
TAGPORT_API int16_t TAGPORT_CALL Get_Keyboard(int32_t handle, uint16_t *key);

/* Digital I/O: `inputs` (required, room 1 byte) receives the input bits on
 * success; IO_Output_Control sets the output bits. Return a status. */
TAGPORT_API int16_t TAGPORT_CALL IO_Input_Control(int32_t handle, uint8_t *inputs);
TAGPORT_API int16_t TAGPORT_CALL IO_Output_Control(int32_t handle, uint8_t outputs);

/* Card transport unit: `state` (required, room 1 byte) receives its card
 * state byte on success (values are the reader's); FNK_PushCard pushes a
 * card out. Return a status. */
TAGPORT_API int16_t TAGPORT_CALL FNK_CheckCard(int32_t handle, uint8_t *state);
TAGPORT_API int16_t TAGPORT_CALL FNK_PushCard(int32_t handle);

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
TAGPORT_API int16_t TAGPORT_CALL at88rf020_write(int32_t handle, uint8_t identifier, uint8_t page,
                                                 const uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL at88rf020_lock(int32_t handle, uint8_t identifier, const uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL at88rf020_check(int32_t handle, uint8_t identifier, const uint8_t *data);
TAGPORT_API int16_t TAGPORT_CALL at88rf020_deselect(int32_t handle, uint8_t identifier);
TAGPORT_API int16_t TAGPORT_CALL at88rf020_count(int32_t handle, uint8_t identifier, const uint8_t *data);

/* SRIX4K tags. Every reply may hold at most 20 bytes (more:
 * TAGPORT_E_REPLY_TOO_LONG, nothing written). Out buffers are required and
 * written on success only, with the first bytes of the reply (zeros where
 * the reply was shorter).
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
 * Calls that return data write them on success only (zeros where the reply
 * was shorter): at080_request `serial` room 4, at080_read `data` room 16,
 * at080_read_val and at080_common_decrement `value` / `result` room 4.
 * The others check that the reply begins with their command code and
 * return their own status when it does not (an empty reply:
 * TAGPORT_E_REPLY_TOO_SHORT): */
#define TAGPORT_E_AT080_WRITE (-65)      /* at080_write */
#define TAGPORT_E_AT080_AUTHEN (-87)     /* at080_authen */
#define TAGPORT_E_AT080_WRITE_VAL (-88)  /* at080_write_val */
#define TAGPORT_E_AT080_DECREMENT (-89)  /* at080_decrement */
#define TAGPORT_E_AT080_COMMIT (-90)     /* at080_commit */
#define TAGPORT_E_AT080_HALT (-91)       /* at080_halt */
#define TAGPORT_E_AT080_INCREMENT (-92)  /* at080_increment */
#define TAGPORT_E_AT080_WRITE_KEY (-93)  /* at080_write_key */
#define TAGPORT_E_AT080_WRITE_AFI (-94)  /* at080_write_afi */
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
