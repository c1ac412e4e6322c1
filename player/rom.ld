/* The ROM image: code from the base address the emulator maps it at. */
SECTIONS {
    .text 0x00E00000 : { *(.text) *(.text.kernel) *(.data) *(.rodata*) }
    /DISCARD/ : { *(*) }
}
