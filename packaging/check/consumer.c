/* SPDX-License-Identifier: MIT */
/* A program of a libtagport user, built against the installed library: once
 * through pkg-config and once as a CMake project with find_package(tagport).
 * Exits 0 when the calls that need no reader behave, else with the number of
 * the check that failed. */
#include <stdio.h>
#include <string.h>

#include <tagport.h>

int main(void) {
  char version[19];
  const uint8_t bytes[4] = {0x1F, 0x8E, 0x2D, 0x00};
  char text[9];
  uint8_t back[5];
  uint8_t block[16];

  if (lib_ver(version) != TAGPORT_OK || strcmp(version, "NTX##DRVSFT-V2.0.0") != 0) return 1;
  if (hex_a(bytes, text, 4) != TAGPORT_OK || strcmp(text, "1F8E2D00") != 0) return 2;
  if (a_hex("1f8e2d00", back, 8) != TAGPORT_OK || memcmp(back, bytes, 4) != 0) return 3;
  if (rf_read(0, 4, block) != TAGPORT_E_HANDLE_ZERO) return 4;
  if (rf_read(1, 4, NULL) != TAGPORT_E_ARGUMENT) return 5;
  printf("consumer: %s\n", version);
  return 0;
}
