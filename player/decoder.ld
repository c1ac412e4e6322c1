/* The decoder alone, for the host's emulated 68000: code from the address
   the harness maps it at, decode_picture first. */
SECTIONS {
    .text 0x00010000 : { *(.text) *(.data) *(.rodata*) }
    /DISCARD/ : { *(*) }
}
