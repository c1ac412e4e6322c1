/* The program file: its 28-byte header, the text, an empty relocation
   table; the uninitialised section follows the text in memory only. The
   code is position-independent, so addresses count from the text. The
   entry's jump comes first, then the long display kernels, so that the
   rest of the code stays near the uninitialised section it addresses. */
SECTIONS {
    .header 0x10000000 : AT(0) {
        SHORT(0x601A)
        LONG(SIZEOF(.text))
        LONG(0)
        LONG(SIZEOF(.bss))
        LONG(0)
        LONG(0)
        LONG(0)
        SHORT(0)
    }
    .text 0 : AT(28) { *(.text.entry) *(.text.kernel) *(.text) *(.data) *(.rodata*) . = ALIGN(2); }
    .bss SIZEOF(.text) (NOLOAD) : { *(.bss) . = ALIGN(2); }
    .fixups 0x20000000 : AT(28 + SIZEOF(.text)) { LONG(0) }
    /DISCARD/ : { *(*) }
}
