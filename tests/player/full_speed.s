| A stand-in for a user's accelerator setting, for the tests: a TOS program
| run from the AUTO folder ahead of TSLSHOW that puts a Mega STE at 16 MHz
| with its cache on, as the system's control panel would, and ends.

    .include "tos_calls.inc"
    .include "hardware.inc"

    .equ    MSTE_16_MHZ_CACHED, 3

    .section .text.entry,"ax"
    pea     full_speed(pc)
    XBIOS_CALL SUPEXEC,6
    clr.w   -(sp)
    trap    #GEMDOS

| full_speed: supervisor mode.
full_speed:
    move.b  #MSTE_16_MHZ_CACHED,MSTE_CPU_CTRL:w
    rts
