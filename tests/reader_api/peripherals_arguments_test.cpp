// SPDX-License-Identifier: MIT
// Argument checks of the reader peripheral exports: refused before anything
// is sent (a display function's status query included).
#include <array>
#include <cstdint>

#include "refusals.h"
#include "tagport.h"

namespace tagport_test {
namespace {

const std::array<std::uint8_t, 400> kData{};
// The read exports are given this as their destination; with static storage it starts as zeros,
// and it is writable where kData is not.
std::array<std::uint8_t, 400> out_area;
// The codes of "-1.5" exactly as number_text_codes builds them. So the rf_disp8 row in
// HandleZeroRefused differs from a call that would go out only in its handle of 0.
const std::array<std::uint8_t, 8> kCodes = {0x10, 0x10, 0x10, 0x10, 0x10, 0x11, 0x81, 0x05};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Peripherals, ArgumentRefused,
    ::testing::Values(
        Refusal{"disp_point_5", [](std::int32_t h) { return rf_disp(h, 5, 1); }},
        Refusal{"disp8_null", [](std::int32_t h) { return rf_disp8(h, 8, nullptr); }},
        Refusal{"disp_val_negative_length", [](std::int32_t h) { return rf_disp_val(h, -1, "1"); }},
        Refusal{"disp_val_null", [](std::int32_t h) { return rf_disp_val(h, 2, nullptr); }},
        Refusal{"disp_val_two_points", [](std::int32_t h) { return rf_disp_val(h, 4, "1..2"); }},
        Refusal{"disp_val_leading_point", [](std::int32_t h) { return rf_disp_val(h, 2, ".5"); }},
        Refusal{"disp_val_nine_digits", [](std::int32_t h) { return rf_disp_val(h, 9, "123456789"); }},
        // The length counts: the text's tenth character is never read.
        Refusal{"disp_val_length_10", [](std::int32_t h) { return rf_disp_val(h, 10, "1.23456789"); }},
        Refusal{"gettime_null", [](std::int32_t h) { return rf_gettime(h, nullptr); }},
        Refusal{"gettimehex_null", [](std::int32_t h) { return rf_gettimehex(h, nullptr); }},
        Refusal{"settime_null", [](std::int32_t h) { return rf_settime(h, nullptr); }},
        Refusal{"settimehex_letter_a", [](std::int32_t h) { return rf_settimehex(h, "240115123A4500"); }},
        Refusal{"settimehex_short", [](std::int32_t h) { return rf_settimehex(h, "2401151230"); }},
        Refusal{"settimehex_null", [](std::int32_t h) { return rf_settimehex(h, nullptr); }},
        Refusal{"srd_eeprom_300_85", [](std::int32_t h) { return rf_srd_eeprom(h, 300, 85, out_area.data()); }},
        Refusal{"srd_eeprom_384_1", [](std::int32_t h) { return rf_srd_eeprom(h, 384, 1, out_area.data()); }},
        Refusal{"srd_eeprom_count_0", [](std::int32_t h) { return rf_srd_eeprom(h, 0, 0, out_area.data()); }},
        Refusal{"srd_eeprom_wraps", [](std::int32_t h) { return rf_srd_eeprom(h, 0xFFFF, 2, out_area.data()); }},
        Refusal{"srd_eeprom_null", [](std::int32_t h) { return rf_srd_eeprom(h, 0, 1, nullptr); }},
        Refusal{"swr_eeprom_300_85", [](std::int32_t h) { return rf_swr_eeprom(h, 300, 85, kData.data()); }},
        Refusal{"swr_eeprom_count_0", [](std::int32_t h) { return rf_swr_eeprom(h, 10, 0, kData.data()); }},
        Refusal{"swr_eeprom_null", [](std::int32_t h) { return rf_swr_eeprom(h, 0, 1, nullptr); }},
        Refusal{"srd_snr_15", [](std::int32_t h) { return rf_srd_snr(h, 15, out_area.data()); }},
        Refusal{"srd_snr_null", [](std::int32_t h) { return rf_srd_snr(h, 16, nullptr); }},
        Refusal{"swr_snr_17", [](std::int32_t h) { return rf_swr_snr(h, 17, kData.data()); }},
        Refusal{"swr_snr_null", [](std::int32_t h) { return rf_swr_snr(h, 16, nullptr); }},
        Refusal{"lcd_cursor_16", [](std::int32_t h) { return LCD_move_cursor(h, 16); }},
        Refusal{"lcd_cursor_63", [](std::int32_t h) { return LCD_move_cursor(h, 63); }},
        Refusal{"lcd_cursor_80", [](std::int32_t h) { return LCD_move_cursor(h, 80); }},
        Refusal{"lcd_line_2_10_7", [](std::int32_t h) { return LCD_Line(h, 2, 10, 7, "abcdefg"); }},
        Refusal{"lcd_line_3", [](std::int32_t h) { return LCD_Line(h, 3, 0, 1, "a"); }},
        Refusal{"lcd_line_0", [](std::int32_t h) { return LCD_Line(h, 0, 0, 1, "a"); }},
        Refusal{"lcd_line_start_255", [](std::int32_t h) { return LCD_Line(h, 1, 255, 2, "ab"); }},
        Refusal{"lcd_line_null", [](std::int32_t h) { return LCD_Line(h, 1, 0, 1, nullptr); }},
        Refusal{"fm24c16_read_65", [](std::int32_t h) { return FM24C16_Read(h, 0, 65, out_area.data()); }},
        Refusal{"fm24c16_read_null", [](std::int32_t h) { return FM24C16_Read(h, 0, 1, nullptr); }},
        Refusal{"fm24c16_write_65", [](std::int32_t h) { return FM24C16_Write(h, 0, 65, kData.data()); }},
        Refusal{"fm24c16_write_null", [](std::int32_t h) { return FM24C16_Write(h, 0, 1, nullptr); }},
        Refusal{"at45db161b_read_65", [](std::int32_t h) { return AT45DB161B_Read(h, 0, 65, out_area.data()); }},
        Refusal{"at45db161b_read_null", [](std::int32_t h) { return AT45DB161B_Read(h, 0, 1, nullptr); }},
        Refusal{"at45db161b_write_65", [](std::int32_t h) { return AT45DB161B_Write(h, 0, 65, kData.data()); }},
        Refusal{"at45db161b_write_null", [](std::int32_t h) { return AT45DB161B_Write(h, 0, 1, nullptr); }},
        Refusal{"keyboard_null", [](std::int32_t h) { return Get_Keyboard(h, nullptr); }},
        Refusal{"io_input_null", [](std::int32_t h) { return IO_Input_Control(h, nullptr); }},
        Refusal{"fnk_check_card_null", [](std::int32_t h) { return FNK_CheckCard(h, nullptr); }}),
    case_name<Refusal>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Peripherals, HandleZeroRefused,
    ::testing::Values(
        Refusal{"beep", [](std::int32_t h) { return rf_beep(h, 10); }},
        // The status query fails as well; the display command then meets the same refusal.
        Refusal{"disp", [](std::int32_t h) { return rf_disp(h, 0, 7); }},
        Refusal{"disp8", [](std::int32_t h) { return rf_disp8(h, 8, kCodes.data()); }},
        Refusal{"disp_val", [](std::int32_t h) { return rf_disp_val(h, 4, "-1.5"); }},
        Refusal{"gettimehex",
                [](std::int32_t h) {
                  // Fourteen bytes are enough. rf_gettimehex writes two digits for each of the
                  // seven time bytes and, as the reply-shape table shows, no zero byte after them.
                  std::array<char, 14> text{};
                  // Must return the handle-0 refusal without the time query being sent.
                  return rf_gettimehex(h, text.data());
                }},
        Refusal{"settimehex", [](std::int32_t h) { return rf_settimehex(h, "24011512304500"); }},
        Refusal{"setbright", [](std::int32_t h) { return rf_setbright(h, 3); }},
        Refusal{"srd_eeprom", [](std::int32_t h) { return rf_srd_eeprom(h, 0, 100, out_area.data()); }},
        Refusal{"swr_snr", [](std::int32_t h) { return rf_swr_snr(h, 16, kData.data()); }},
        Refusal{"lcd_line", [](std::int32_t h) { return LCD_Line(h, 1, 0, 2, "ab"); }},
        Refusal{"at45db161b_read", [](std::int32_t h) { return AT45DB161B_Read(h, 0, 64, out_area.data()); }},
        Refusal{"fnk_push_card", [](std::int32_t h) { return FNK_PushCard(h); }}),
    case_name<Refusal>);
// clang-format on

}  // namespace
}  // namespace tagport_test
