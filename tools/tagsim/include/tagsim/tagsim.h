/* SPDX-License-Identifier: MIT */
// The reader simulator: a contactless card reader that speaks the reader's
// wire protocol, with MIFARE Classic 1K cards in its field.
//
//   tagsim::SerialReader reader;                 // a pseudo-terminal, served by a thread
//   reader.model().add_card(tagsim::demo_card());
//   setenv("TAGPORT_COM1", reader.slave_path().c_str(), 1);   // rf_init(0, 115200) opens it
//
//   tagsim::HidReader hid;                       // in-process USB HID reader
//   tagport::testing::set_hid_finder(hid.finder());
//
// Both record every command frame with its exact bytes and switch faults on
// by name. Status values, key modes and the other meanings the reader's
// firmware decides are listed in tools/tagsim/README.md.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tagsim/card.h"
#include "tagsim/reader_model.h"
#include "transport.h"

namespace tagsim {

// The byte the reader answers to the STX handshake, and the byte that
// acknowledges a command body after its DLE ETX.
constexpr std::uint8_t kHandshakeAnswer = 0x10;
constexpr std::uint8_t kBodyAcknowledge = 0x06;
// Junk the noise fault puts in front of a reply's STX.
constexpr std::uint8_t kNoiseByte = 0x55;
// Data length the long-reply fault answers with.
constexpr std::size_t kLongReplyLength = 40;

enum class Fault {
  NoHandshake,  // the STX handshake goes unanswered
  BadCheck,     // the reply's check byte is corrupted (serial: per send, resends included)
  Noise,        // junk bytes in front of every serial reply's STX (count = number of bytes)
  NoReply,      // the command is acknowledged but its reply never comes
  LongReply,    // the reply carries kLongReplyLength data bytes
  Hangup,       // serial: the link is closed in the middle of the reply frame
  HidBusy,      // HID: the reply report answers 0x60 (not ready)
  HidBadId,     // HID: the reply report comes back with report ID 5
  HidOverrun,   // HID: the reply's length byte runs past the end of the report
  WrongEcho,    // the reply's first data byte has its low bit flipped (a wrong echo or block number)
  ShortReply,   // the reply ends early: its data cut to half their length
};

constexpr int kAlways = -1;

// Faults switched on by name: "no-handshake", "bad-check", "noise",
// "no-reply", "long-reply", "hangup", "hid-busy", "hid-bad-id", "hid-overrun",
// "wrong-echo", "short-reply".
// The count says how many times a fault fires (kAlways: every time); for
// "noise" it is the number of junk bytes sent before every reply (default 1).
class Faults {
 public:
  void set(Fault fault, int count = kAlways);
  // "NAME" or "NAME=N"; false (nothing changed) for an unknown name or a bad N.
  bool set(std::string_view setting);
  void clear();
  // True when the fault fires now; uses up one of its count.
  bool take(Fault fault);
  int noise_bytes() const;
  // Applies the faults that change a reply's data (long-reply, short-reply,
  // wrong-echo), each using up one of its count when it fires.
  void reshape_reply(std::vector<std::uint8_t>& data);

 private:
  mutable std::mutex mutex_;
  std::array<int, 11> counts_{};
};

std::optional<Fault> fault_by_name(std::string_view name);

// One command as the reader received it and what became of it.
struct Exchange {
  // Serial: the bytes as they came, from the STX handshake through the
  // DLE-stuffed body to DLE ETX (one STX, also when the library repeated it
  // because our answer came late: see handshakes). HID: the whole command
  // report.
  std::vector<std::uint8_t> wire;
  // Serial: STX handshakes the library made for this frame (more than 1 when
  // an answer came after its 20 ms deadline, as on a loaded machine).
  int handshakes = 1;
  // The frame without link dressing: sequence, command, L, payload, check
  // (serial: unstuffed; HID: the bytes after STX up to and including the check).
  std::vector<std::uint8_t> body;
  bool frame_ok = false;  // check and length right (serial: in check_mode)
  std::uint8_t check_mode = 0;
  std::uint8_t sequence = 0;
  std::uint8_t command = 0;
  std::vector<std::uint8_t> payload;
  // The reader's answer before any fault touched it.
  std::uint8_t reply_status = 0;
  std::vector<std::uint8_t> reply_data;
  int replies_sent = 0;  // serial: STX offers made (more than 1 after a NAK)
  // Serial: what the library sent while the reply was offered, in order:
  // the DLE that invites the body, then DLE (accepted) or NAK 0x15.
  std::vector<std::uint8_t> host_answers;
  int polls = 0;  // HID: reply reports read for this command
  bool complete = false;
};

// A serial reader on a pseudo-terminal, served by its own thread until the
// object is destroyed.
class SerialReader {
 public:
  struct Options {
    // In the field and switched on before the terminal exists, so that no
    // command can come before them.
    std::vector<Card> cards;
    std::vector<std::string> faults;  // "NAME[=N]"; an unknown one throws std::invalid_argument
    // A symbolic link to the terminal, kept pointing at it (also after a hangup).
    std::string link_path;
    // Receives one line per exchange (and notices) when set; called on the serving thread.
    std::function<void(const std::string&)> log;
    // Told the new terminal path after a hangup; called on the serving thread.
    std::function<void(const std::string&)> on_new_terminal;
    // How many of the latest exchanges are kept for exchanges(); 0 keeps
    // every one (the tests read them back). A reader that serves for a day
    // keeps a few, or it would grow with every command.
    std::size_t history = 0;
  };

  SerialReader();
  explicit SerialReader(Options options);
  ~SerialReader();
  SerialReader(const SerialReader&) = delete;
  SerialReader& operator=(const SerialReader&) = delete;

  // Path of the terminal the library opens (a new one after a hangup).
  std::string slave_path() const;
  // Keeps a symbolic link at `path` pointing to the terminal from now on
  // (also after a hangup), for a reader whose link should appear only once
  // everything is in place: a client that waits for the link then never
  // finds a reader that is still being set up.
  void keep_link(const std::string& path);
  int hangups() const;
  // Waits (at most `bound`) until `count` hangups are over and the new
  // terminal is in place (slave_path() gives it).
  bool wait_for_hangups(int count, std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) const;
  // The line speed set on the terminal (by the library when it opened it),
  // in baud; 0 when it cannot be read.
  unsigned baud_rate() const;

  ReaderModel& model();
  Faults& faults();

  std::vector<Exchange> exchanges() const;
  // Waits (at most `bound`) until `count` exchanges have ended on the
  // reader's side, the library's final DLE or NAK included.
  bool wait_for_exchanges(std::size_t count, std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) const;
  void clear_exchanges();
  // STX bytes left unanswered on purpose (no-handshake fault).
  int ignored_handshakes() const;
  bool wait_for_ignored_handshakes(int count, std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A USB HID reader inside the process. The library gets transports from
// open() (or through finder()); they all talk to this reader and fail
// quietly once it is gone.
class HidReader {
 public:
  struct Options {
    std::size_t report_length = 65;  // feature report length, report ID included
    int busy_polls = 1;              // reply reads answered 0x60 before each reply
  };

  HidReader();
  explicit HidReader(Options options);
  ~HidReader();
  HidReader(const HidReader&) = delete;
  HidReader& operator=(const HidReader&) = delete;

  std::unique_ptr<tagport::HidTransport> open();
  // A finder for tagport::testing::set_hid_finder that opens this reader.
  tagport::HidFinder finder();

  ReaderModel& model();
  Faults& faults();
  std::vector<Exchange> exchanges() const;
  void clear_exchanges();
  // Feature report reads since the start (ready or not).
  int polls() const;

  struct Device;

 private:
  std::shared_ptr<Device> device_;
};

// Hexadecimal text of bytes ("02 00 45"), for logs and test messages.
std::string hex(std::span<const std::uint8_t> bytes);

}  // namespace tagsim
