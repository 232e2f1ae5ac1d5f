// SPDX-License-Identifier: MIT
// What is in the reader's field: scan looks once at every family the reader
// knows, watch keeps looking and says when a card arrives and leaves.
#include <poll.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card_text.h"
#include "cli.h"
#include "field_text.h"
#include "tagport.h"

namespace tagctl {
namespace {

constexpr std::uint16_t kFieldResetTime = 10;
constexpr std::uint8_t kWakeAll = 1;   // request: halted cards answer too
constexpr std::uint8_t kWakeIdle = 0;  // request: only cards not halted yet
constexpr int kMostTypeACards = 8;     // one anticollision and halt each
constexpr std::uint8_t kAddressed = 0x02;
constexpr int kDefaultIntervalMs = 500;

// The statuses that mean the link itself failed: nothing more can be asked.
bool link_failed(int status) {
  return status == TAGPORT_E_NO_ANSWER || status == TAGPORT_E_HID_IO || status == TAGPORT_E_REPORT_ID ||
         status == TAGPORT_E_HANDLE_ZERO;
}

// One family's look: 0 when it found its cards or nothing answered; a reader
// that refuses a family's command (status 1..255) has no such card in its
// field or does not know the family. A reply the library refused is told,
// and the scan goes on with the other families.
struct Look {
  std::int32_t h;
  std::vector<FieldCard>& cards;
  int failure = TAGPORT_OK;

  bool fine(std::string_view what, int status) {
    if (status == TAGPORT_OK) return true;
    if (status > 0) return false;
    if (link_failed(status)) {
      failure = status;
    } else {
      step(what, status);
    }
    return false;
  }
};

void look_type_a(Look& look) {
  std::uint8_t mode = kWakeAll;
  for (int i = 0; i < kMostTypeACards && look.failure == TAGPORT_OK; ++i) {
    std::array<std::uint8_t, 2> atqa{};
    std::uint32_t serial = 0;
    std::uint8_t sak = 0;
    if (!look.fine("waking type A cards (rf_request)", rf_request(look.h, mode, atqa.data())) ||
        !look.fine("type A anticollision (rf_anticoll)", rf_anticoll(look.h, 0, &serial)) ||
        !look.fine("selecting the type A card (rf_select)", rf_select(look.h, serial, &sak))) {
      return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&serial);
    const std::string uid = hex_bytes(std::span(bytes, 4), "");
    const std::string type = type_a_card_type(atqa, sak);
    std::array<std::uint8_t, 1> sak_byte = {sak};
    look.cards.push_back({"type A",
                          uid,
                          "ATQA " + atqa_text(atqa) + ", SAK " + hex_bytes(sak_byte) + ", " + type,
                          {{"family", "type A"},
                           {"uid", uid},
                           {"atqa", atqa_text(atqa)},
                           {"sak", hex_bytes(sak_byte)},
                           {"type", type}}});
    // Halted, it no longer answers the next request: the next card does.
    rf_halt(look.h);
    mode = kWakeIdle;
  }
}

void look_processor_type_a(Look& look) {
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> ats{};
  if (!look.fine("activating a type A processor card (rf_pro_rst)", rf_pro_rst(look.h, ats.data()))) return;
  const std::string answer = hex_bytes(std::span(ats.data(), static_cast<std::size_t>(rf_get_datalen())), "");
  rf_pro_halt(look.h);
  // A reader that lists processor cards among the type A cards: the ATS belongs to the one seen.
  for (FieldCard& card : look.cards) {
    if (card.family == "type A" && card.details.find("ISO 14443-4") != std::string::npos) {
      card.details += ", ATS " + answer;
      card.json["ats"] = answer;
      return;
    }
  }
  look.cards.push_back(
      {"type A",
       "ATS " + answer,
       "ISO 14443-4 processor card",
       {{"family", "type A"}, {"uid", nullptr}, {"ats", answer}, {"type", "ISO 14443-4 processor card"}}});
}

void look_vicinity(Look& look) {
  std::array<std::uint8_t, TAGPORT_INVENTORY_ROOM> found{};
  if (!look.fine("the ISO 15693 inventory (rf_inventory)", rf_inventory(look.h, 0, 0, found.data()))) return;
  for (std::size_t entry = 1; entry + 9 <= found[0] && entry + 9 <= found.size(); entry += 9) {
    const std::span<const std::uint8_t, 8> uid(found.data() + entry + 1, 8);
    const std::string id = uid_text(uid);
    std::array<std::uint8_t, TAGPORT_SYSINFO_ROOM> information{};
    const int answered = rf_get_sysinfo(look.h, kAddressed, uid.data(), information.data());
    std::array<std::uint8_t, 1> dsfid = {found[entry]};
    std::string details = answered == TAGPORT_OK ? system_information_text(information)
                                                 : "DSFID " + hex_bytes(dsfid) + " (no system information)";
    look.cards.push_back(
        {"ISO 15693",
         id,
         details,
         {{"family", "ISO 15693"}, {"uid", id}, {"dsfid", hex_bytes(dsfid)}, {"information", details}}});
    if (link_failed(answered)) look.failure = answered;
  }
}

void look_srix4k(Look& look) {
  std::uint8_t chip = 0;
  std::array<std::uint8_t, 8> uid{};
  if (!look.fine("polling SRIX4K tags (srix4k_poll)", srix4k_poll(look.h, &chip)) ||
      !look.fine("selecting the SRIX4K tag (srix4k_select)", srix4k_select(look.h, chip)) ||
      !look.fine("reading the SRIX4K UID (srix4k_getuid)", srix4k_getuid(look.h, uid.data()))) {
    return;
  }
  const std::array<std::uint8_t, 1> chip_byte = {chip};
  const std::string id = hex_bytes(uid, "");
  look.cards.push_back({"SRIX4K",
                        id,
                        "chip id " + hex_bytes(chip_byte),
                        {{"family", "SRIX4K"}, {"uid", id}, {"chip_id", hex_bytes(chip_byte)}}});
}

void look_type_b(Look& look) {
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> atqb{};
  if (!look.fine("waking type B cards (rf_requestb)", rf_requestb(look.h, 0, 0, 0, atqb.data()))) return;
  const auto length = static_cast<std::size_t>(rf_get_datalen());
  if (length < 5) {
    std::cerr << "tagctl: a type B card answered " << length << " bytes, too few to carry its identifier\n";
    return;
  }
  const std::string pupi = hex_bytes(std::span(atqb.data() + 1, 4), "");
  const std::string answer = hex_bytes(std::span(atqb.data(), length), "");
  look.cards.push_back({"type B", pupi, "ATQB " + answer, {{"family", "type B"}, {"uid", pupi}, {"atqb", answer}}});
}

void look_at080(Look& look) {
  std::array<std::uint8_t, 4> serial{};
  if (!look.fine("requesting an AT080 card (at080_request)", at080_request(look.h, serial.data()))) return;
  at080_halt(look.h);
  const std::string id = hex_bytes(serial, "");
  look.cards.push_back({"AT080", id, "", {{"family", "AT080"}, {"uid", id}}});
}

// Everything the reader sees now, then the field reset, so that every card
// is found again on the next look. A negative status: the link failed.
int look_at_field(std::int32_t h, std::vector<FieldCard>& cards) {
  cards.clear();
  Look look{h, cards};
  for (void (*family)(Look&) :
       {look_type_a, look_processor_type_a, look_vicinity, look_srix4k, look_type_b, look_at080}) {
    family(look);
    if (look.failure != TAGPORT_OK) break;
  }
  rf_reset(h, kFieldResetTime);
  return look.failure;
}

int run_scan(const Invocation& invocation) {
  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  std::vector<FieldCard> cards;
  if (!step("looking at the field", look_at_field(reader.handle(), cards))) return kExitCommandFailed;
  if (invocation.json()) {
    nlohmann::json list = nlohmann::json::array();
    for (const FieldCard& card : cards) list.push_back(card.json);
    std::cout << nlohmann::json{{"cards", list}}.dump() << "\n";
    return kExitOk;
  }
  if (cards.empty()) std::cout << "no card or tag in the field\n";
  for (const FieldCard& card : cards) std::cout << card.line() << "\n";
  return kExitOk;
}

std::string now_text() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return text;
}

void print_event(const Invocation& invocation, std::string_view event, const FieldCard& card) {
  const std::string time = now_text();
  if (invocation.json()) {
    std::cout << nlohmann::json{{"time", time}, {"event", event}, {"card", card.json}}.dump() << std::endl;
  } else {
    std::cout << time << "  " << event << "  " << card.line() << std::endl;
  }
}

int run_watch(const Invocation& invocation) {
  const int interval_ms =
      invocation.option("--interval") ? std::stoi(std::string(*invocation.option("--interval"))) : kDefaultIntervalMs;
  const bool once = invocation.flag("--once");
  // Ctrl-C and SIGTERM are taken between two looks only, so that the reader
  // is never left in the middle of an exchange and is closed on the way out.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, nullptr);

  const Reader reader(invocation);
  if (!reader.open()) return kExitNoReader;
  FieldWatch watch;
  std::vector<FieldCard> cards;
  const timespec pause{interval_ms / 1000, static_cast<long>(interval_ms % 1000) * 1000000L};
  for (;;) {
    if (!step("looking at the field", look_at_field(reader.handle(), cards))) return kExitCommandFailed;
    const FieldWatch::Changes changes = watch.update(cards);
    for (const FieldCard& card : changes.left) print_event(invocation, "left", card);
    for (const FieldCard& card : changes.arrived) {
      print_event(invocation, "arrived", card);
      if (once) return kExitOk;
    }
    if (sigtimedwait(&stop, nullptr, &pause) > 0) return kExitOk;
  }
}

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"scan",
       "list every card and tag in the field, one line each\n"
       "Type A cards (UID, ATQA, SAK and the card type they imply, the ATS of\n"
       "processor cards), ISO 15693 tags (UID and system information), SRIX4K\n"
       "tags, type B cards and AT080 cards; then the field is reset.",
       {},
       {json_option()},
       run_scan},
      {"watch",
       "print a timestamped line when a card arrives or leaves, until Ctrl-C\n"
       "A card has left when two looks in a row missed it. --once exits 0 with\n"
       "the first card's line.",
       {},
       {number_option("--interval", "MS", 50, 60000, "milliseconds between two looks at the field (default 500)"),
        {"--once", "", "exit 0 once the first card has arrived"},
        json_option()},
       run_watch},
  };
  return table;
}

}  // namespace

std::span<const Command> field_commands() { return commands(); }

}  // namespace tagctl
