/* SPDX-License-Identifier: MIT */
/* The public header compiled as C: the exports must be callable from C. */
#include <string.h>

#include "tagport.h"

/* Returns 0 when every call behaved, else the number of the failed check. */
int tagport_c_api_check(void) {
  char version[19];
  uint8_t bytes[4] = {0x00, 0xAB, 0x10, 0xFF};
  char text[9];
  uint8_t back[5];
  uint8_t block[16];
  uint8_t found[TAGPORT_INVENTORY_ROOM];

  if (lib_ver(version) != TAGPORT_OK || strcmp(version, "NTX##DRVSFT-V2.0.0") != 0) return 1;
  if (hex_a(bytes, text, 4) != TAGPORT_OK || strcmp(text, "00AB10FF") != 0) return 2;
  if (a_hex("00ab10ff", back, 8) != TAGPORT_OK || memcmp(back, bytes, 4) != 0 || back[4] != 0) return 3;
  if (a_hex("0G", back, 2) != -1) return 4;
  if (set_host_check(2) != TAGPORT_E_ARGUMENT) return 5;
  if (rf_read(0, 4, block) != TAGPORT_E_HANDLE_ZERO) return 6;
  if (rf_exit(-1) != TAGPORT_E_HID_IO) return 7;
  if (usb_set_timeouts(5000) != 5000u) return 8;
  if (rf_disp_val(0, -1, "1") != TAGPORT_E_ARGUMENT) return 9;
  if (srix4k_select(0, 0x5A) != TAGPORT_E_HANDLE_ZERO) return 10;
  if (rf_get_timeslots() != 1 || rf_inventory(0, 0, 0, found) != TAGPORT_E_HANDLE_ZERO) return 11;
  /* The shared library's one addition of its own. */
  if (strcmp(tagport_status_text(TAGPORT_E_REPLY_TOO_SHORT),
             "the reader's reply was shorter than the command's reply") != 0) {
    return 12;
  }
  return 0;
}
