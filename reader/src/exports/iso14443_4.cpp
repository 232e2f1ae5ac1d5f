// SPDX-License-Identifier: MIT
// ISO 14443-4 processor cards, type B and contact cards: the reader runs the
// block protocol; these exports pass the caller's bytes through and hand the
// reply back, checking an answer only where the reader leaves a byte of the
// card's protocol in it (an echo, a parameter-selection answer, a halt answer).
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "commands/command.h"
#include "commands/exchange.h"
#include "link/state.h"
#include "status.h"
#include "tagport.h"

namespace tagport {
namespace {

// Answers to reset and select, and APDU answers, are as long as the card
// makes them: passed back whole. Where the library reads a byte of the
// answer, the reply must bring it.

// Type A processor cards.
constexpr Command kProReset{0x5A, 0, up_to(kWholeReply), "rf_pro_rst"};
// The reader builds this payload in a 250-byte area: three header bytes,
// the length byte and at most 246 data bytes.
constexpr Command kProTransmit{0x5B, payload_up_to(4, 246), up_to(kWholeReply), "rf_pro_trn"};
constexpr Command kProHalt{0x5C, 0, kDiscarded, "rf_pro_halt"};
constexpr Command kDesfileAts{0x6A, 1, up_to(kWholeReply), "rf_desfile_ats"};
constexpr Command kDesfilePps{0x6B, 1, at_least(1), "rf_desfile_pps"};
constexpr Command kDesfileTransmit{0x6C, payload_up_to(1, 254), at_least(1), "rf_desfile_trn"};
constexpr Command kTclPps{0x59, 1, at_least(1), "TCL_Command_PPS"};

// The processor-card interface and the reader's own SAM.
constexpr Command kCpuReset{0x5D, 1, up_to(kWholeReply), "rf_cpu_rst"};
constexpr Command kCpuTransmit{0x5E, payload_up_to(3, 252), up_to(kWholeReply), "rf_cpu_trn"};
constexpr Command kSamReset{0x3C, 1, up_to(kWholeReply), "rf_sam_rst"};
constexpr Command kSamTransmit{0x3D, payload_up_to(3, 252), up_to(kWholeReply), "rf_sam_trn"};
constexpr Command kSamOff{0x3E, 0, kDiscarded, "rf_sam_off"};

// Type B.
constexpr Command kRequestB{0x61, 3, up_to(kWholeReply), "rf_requestb"};
constexpr Command kAttrib{0x63, 8, kDiscarded, "rf_attrib"};
constexpr Command kApduTransmit{0x64, payload_up_to(4, 251), up_to(kWholeReply), "rf_apdu_trn"};
// rf_haltb's reply: three bytes of the reader, the answer length, the card's answer.
constexpr std::size_t kHaltBAnswerAt = 4;
constexpr Command kHaltB{0x64, 9, at_least(kHaltBAnswerAt + 1), "rf_haltb"};

// Protocol and mode selection, card identification.
constexpr Command kSelectProtocol{0x60, 1, kDiscarded, "rf_select_protocal"};
constexpr Command kMf2Protocol{0x58, payload_up_to(3, 17), kDiscarded, "mf2_protocol"};
constexpr Command kSeekCard{0x58, 0, at_least(4), "SeekCard"};
constexpr Command kOpenCard{0x90, 0, at_least(5), "open_card"};

// The four-slot SAM commands: one code per slot (0: no such slot), the
// payload and reply the same for every slot.
struct SlotRows {
  std::array<std::uint8_t, 4> codes;
  PayloadLength payload;
  ReplyShape reply;
  std::string_view name;
};

constexpr SlotRows kSamSelReset{{0x08, 0x0A, 0x0C, 0x0E}, 1, up_to(kWholeReply), "rf_sam_sel_rst"};
constexpr SlotRows kSamSelTransmit{
    {0x09, 0x0B, 0x0D, 0x0F}, payload_up_to(3, 252), up_to(kWholeReply), "rf_sam_sel_trn"};
constexpr SlotRows kSamSelPps{{0x10, 0x11, 0, 0}, 2, kDiscarded, "rf_sam_sel_pps"};
// The caller asks for the answer's first m bytes: with_reply sets them per call.
constexpr SlotRows kSamSelTrans{
    {0x20, 0x22, 0x24, 0x26}, payload_up_to(2, 253), up_to(kWholeReply), "rf_sam_sel_trans"};
// The other reader model's set: the same codes, other meanings.
constexpr SlotRows kArmSamSelReset{{0x08, 0x0B, 0x18, 0x1B}, 1, up_to(kWholeReply), "ARM_sam_sel_rst"};
constexpr SlotRows kArmSamSelTransmit{
    {0x09, 0x0C, 0x19, 0x1C}, payload_up_to(1, 254), up_to(kWholeReply), "ARM_sam_sel_trn"};
constexpr SlotRows kArmSamSelPps{{0x0A, 0x0D, 0x1A, 0x1D}, 2, kDiscarded, "ARM_sam_sel_pps"};

std::optional<Command> slot_row(const SlotRows& rows, std::uint8_t slot) {
  if (slot >= rows.codes.size() || rows.codes[slot] == 0) return std::nullopt;
  return Command{rows.codes[slot], rows.payload, rows.reply, rows.name};
}

// The two-byte header layout: header, n, n data bytes.
constexpr std::size_t kShortHeader = 2;
constexpr std::size_t kProHeader = 3;

// A parameter-selection answer (PPSS) starts with 0xD0 and the card identifier.
constexpr std::uint8_t kPpsAnswer = 0xD0;
constexpr std::uint8_t kHaltBCommand = 0x50;

// The four identifier bytes in the order they lie in the caller's variable.
std::array<std::uint8_t, 4> identifier_bytes(std::uint32_t identifier) {
  std::array<std::uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &identifier, bytes.size());
  return bytes;
}

std::int16_t slot_reset(std::int32_t handle, const SlotRows& rows, std::uint8_t slot, std::uint8_t parameter,
                        std::uint8_t* reply) {
  const auto row = slot_row(rows, slot);
  if (!row) return status::kArgument;
  const std::array<std::uint8_t, 1> payload = {parameter};
  return run(handle, *row, payload, reply);
}

std::int16_t slot_pps(std::int32_t handle, const SlotRows& rows, std::uint8_t slot, std::uint8_t first,
                      std::uint8_t second) {
  const auto row = slot_row(rows, slot);
  if (!row) return status::kArgument;
  const std::array<std::uint8_t, 2> payload = {first, second};
  return run(handle, *row, payload);
}

}  // namespace
}  // namespace tagport

using namespace tagport;

extern "C" {

// ---- Type A processor cards --------------------------------------------

std::int16_t TAGPORT_CALL rf_pro_rst(std::int32_t handle, std::uint8_t* reply) {
  return run(handle, kProReset, {}, reply);
}

std::int16_t TAGPORT_CALL rf_pro_trn(std::int32_t handle, const std::uint8_t* buffer, std::uint8_t* reply) {
  return run_framed(handle, kProTransmit, kProHeader, buffer, reply);
}

std::int16_t TAGPORT_CALL rf_pro_halt(std::int32_t handle) { return run(handle, kProHalt, {}); }

std::int16_t TAGPORT_CALL rf_desfile_ats(std::int32_t handle, std::uint8_t identifier, std::uint8_t* reply) {
  if (reply == nullptr) return status::kArgument;
  const std::array<std::uint8_t, 1> payload = {identifier};
  // The card takes the identifier with the command: the library remembers it
  // once the command is out, whether or not an answer follows.
  if (const std::int16_t sent = send_frame(handle, kDesfileAts.id(), payload); sent != status::kOk) return sent;
  library_state().card_identifier = identifier;
  return receive_reply(handle, kDesfileAts.id(), std::span(reply, kDesfileAts.reply.room), kDesfileAts.reply.shortest);
}

std::int16_t TAGPORT_CALL rf_desfile_pps(std::int32_t handle, std::uint8_t parameter) {
  const std::array<std::uint8_t, 1> payload = {parameter};
  return run_echo(handle, kDesfilePps, payload, static_cast<std::uint8_t>(kPpsAnswer | library_state().card_identifier),
                  status::kPpsAnswer);
}

std::int16_t TAGPORT_CALL rf_desfile_trn(std::int32_t handle, std::uint8_t block_header, const std::uint8_t* data,
                                         std::uint8_t n, std::uint8_t* reply_data, std::uint8_t* reply_length) {
  if (reply_data == nullptr || reply_length == nullptr || n > kDesfileTransmit.payload.data()) {
    return status::kArgument;
  }
  PayloadBuilder payload;
  payload.byte(block_header).bytes(data, n);
  if (!payload.ok()) return status::kArgument;
  Reply reply;
  if (const std::int16_t s = run_examined(handle, kDesfileTransmit, payload.view(), reply); s != status::kOk) {
    return s;
  }
  // The card's block must carry the block header it was sent.
  if (reply.bytes[0] != block_header) return status::kBlockEcho;
  const std::size_t length = reply.length - 1;
  std::copy_n(reply.bytes.begin() + 1, length, reply_data);
  *reply_length = static_cast<std::uint8_t>(length);
  return status::kOk;
}

std::int16_t TAGPORT_CALL TCL_Command_PPS(std::int32_t handle, std::uint8_t parameter) {
  const std::array<std::uint8_t, 1> payload = {parameter};
  return run_echo(handle, kTclPps, payload, kPpsAnswer, status::kTclPpsAnswer);
}

// ---- Processor-card interface and SAM slots ----------------------------

std::int16_t TAGPORT_CALL rf_cpu_rst(std::int32_t handle, std::uint8_t parameter, std::uint8_t* reply) {
  const std::array<std::uint8_t, 1> payload = {parameter};
  return run(handle, kCpuReset, payload, reply);
}

std::int16_t TAGPORT_CALL rf_cpu_trn(std::int32_t handle, const std::uint8_t* buffer, std::uint8_t* reply) {
  return run_framed(handle, kCpuTransmit, kShortHeader, buffer, reply);
}

std::int16_t TAGPORT_CALL rf_sam_rst(std::int32_t handle, std::uint8_t parameter, std::uint8_t* reply) {
  const std::array<std::uint8_t, 1> payload = {parameter};
  return run(handle, kSamReset, payload, reply);
}

std::int16_t TAGPORT_CALL rf_sam_trn(std::int32_t handle, const std::uint8_t* buffer, std::uint8_t* reply) {
  return run_framed(handle, kSamTransmit, kShortHeader, buffer, reply);
}

std::int16_t TAGPORT_CALL rf_sam_off(std::int32_t handle) { return run(handle, kSamOff, {}); }

std::int16_t TAGPORT_CALL rf_sam_sel_rst(std::int32_t handle, std::uint8_t slot, std::uint8_t parameter,
                                         std::uint8_t* reply) {
  return slot_reset(handle, kSamSelReset, slot, parameter, reply);
}

std::int16_t TAGPORT_CALL rf_sam_sel_trn(std::int32_t handle, std::uint8_t slot, const std::uint8_t* buffer,
                                         std::uint8_t* reply) {
  const auto row = slot_row(kSamSelTransmit, slot);
  if (!row) return status::kArgument;
  return run_framed(handle, *row, kShortHeader, buffer, reply);
}

std::int16_t TAGPORT_CALL rf_sam_sel_pps(std::int32_t handle, std::uint8_t slot, std::uint8_t first,
                                         std::uint8_t second) {
  return slot_pps(handle, kSamSelPps, slot, first, second);
}

std::int16_t TAGPORT_CALL rf_sam_sel_trans(std::int32_t handle, std::uint8_t slot, std::uint8_t n,
                                           const std::uint8_t* data, std::uint8_t m, std::uint8_t* reply) {
  const auto row = slot_row(kSamSelTrans, slot);
  if (!row || n > row->payload.data()) return status::kArgument;
  // n, m, then the data: the length bytes travel apart from the data here.
  PayloadBuilder payload;
  payload.byte(n).byte(m).bytes(data, n);
  if (!payload.ok()) return status::kArgument;
  // Exactly the first m bytes go to the caller: the answer must have them.
  return run_front(handle, with_reply(*row, at_least(m)), payload.view(), reply, m);
}

std::int16_t TAGPORT_CALL ARM_sam_sel_rst(std::int32_t handle, std::uint8_t slot, std::uint8_t parameter,
                                          std::uint8_t* reply) {
  return slot_reset(handle, kArmSamSelReset, slot, parameter, reply);
}

std::int16_t TAGPORT_CALL ARM_sam_sel_trn(std::int32_t handle, std::uint8_t slot, std::uint8_t n,
                                          const std::uint8_t* data, std::uint8_t* reply) {
  const auto row = slot_row(kArmSamSelTransmit, slot);
  if (!row) return status::kArgument;
  return run_counted(handle, *row, {}, n, data, reply);
}

std::int16_t TAGPORT_CALL ARM_sam_sel_pps(std::int32_t handle, std::uint8_t slot, std::uint8_t first,
                                          std::uint8_t second) {
  return slot_pps(handle, kArmSamSelPps, slot, first, second);
}

// ---- Type B --------------------------------------------------------------

std::int16_t TAGPORT_CALL rf_requestb(std::int32_t handle, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                      std::uint8_t* reply) {
  const std::array<std::uint8_t, 3> payload = {b1, b2, b3};
  return run(handle, kRequestB, payload, reply);
}

std::int16_t TAGPORT_CALL rf_attrib(std::int32_t handle, std::uint32_t identifier, std::uint8_t x, std::uint8_t p1,
                                    std::uint8_t p2, std::uint8_t p3) {
  // The byte given first among the bytes goes out last.
  PayloadBuilder payload;
  payload.bytes(identifier_bytes(identifier)).byte(p1).byte(p2).byte(p3).byte(x);
  return run(handle, kAttrib, payload.view());
}

std::int16_t TAGPORT_CALL rf_apdu_trn(std::int32_t handle, std::uint8_t h1, std::uint8_t h2, std::uint8_t h3,
                                      std::uint8_t n, const std::uint8_t* data, std::uint8_t* reply) {
  const std::array<std::uint8_t, 3> head = {h1, h2, h3};
  return run_counted(handle, kApduTransmit, head, n, data, reply);
}

std::int16_t TAGPORT_CALL rf_haltb(std::int32_t handle, std::uint32_t identifier) {
  // rf_apdu_trn's command: no header bytes, the length, then the halt.
  PayloadBuilder payload;
  payload.bytes(std::array<std::uint8_t, 4>{0, 0, 0, 5}).byte(kHaltBCommand).bytes(identifier_bytes(identifier));
  Reply reply;
  if (const std::int16_t s = run_examined(handle, kHaltB, payload.view(), reply); s != status::kOk) return s;
  return reply.bytes[kHaltBAnswerAt];
}

// ---- Protocol and mode selection -----------------------------------------

std::int16_t TAGPORT_CALL rf_select_protocal(std::int32_t handle, std::uint8_t protocol) {
  const std::array<std::uint8_t, 1> payload = {protocol};
  return run(handle, kSelectProtocol, payload);
}

std::int16_t TAGPORT_CALL set_work_mode(std::int32_t handle, std::uint8_t mode) {
  return rf_select_protocal(handle, mode);
}

std::int16_t TAGPORT_CALL mf2_protocol(std::int32_t handle, std::uint16_t value, std::uint8_t n,
                                       const std::uint8_t* data) {
  const std::array<std::uint8_t, 2> head = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  return run_counted(handle, kMf2Protocol, head, n, data);
}

// ---- Card identification ---------------------------------------------------

std::int16_t TAGPORT_CALL rf_get_snr(std::int32_t handle, std::uint8_t* serial) {
  if (serial == nullptr) return status::kArgument;
  // Request (mode 1), anticollision and select: the three steps of rf_card.
  std::uint32_t found = 0;
  if (const std::int16_t s = rf_card(handle, 1, &found); s != status::kOk) return s;
  // The seven bytes lie in the first two blocks: three in block 0, four in block 1.
  std::array<std::uint8_t, 16> block{};
  if (const std::int16_t s = rf_read(handle, 0, block.data()); s != status::kOk) return s;
  std::copy_n(block.begin(), 3, serial);
  if (const std::int16_t s = rf_read(handle, 1, block.data()); s != status::kOk) return s;
  std::copy_n(block.begin(), 4, serial + 3);
  return status::kOk;
}

std::int16_t TAGPORT_CALL SeekCard(std::int32_t handle, std::uint8_t* card) {
  return run_front(handle, kSeekCard, {}, card, 4);
}

std::int16_t TAGPORT_CALL open_card(std::int32_t handle, std::uint8_t* type, std::uint8_t* card) {
  if (type == nullptr || card == nullptr) return status::kArgument;
  Reply reply;
  if (const std::int16_t s = run_examined(handle, kOpenCard, {}, reply); s != status::kOk) return s;
  *type = reply.bytes[0];
  std::copy_n(reply.bytes.begin() + 1, 4, card);
  return status::kOk;
}

}  // extern "C"
