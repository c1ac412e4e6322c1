| A cartridge-free ROM image that boots straight into the display of the
| picture file appended to it: no operating system, so it sets up the few
| things it uses itself. A file that cannot be shown leaves the screen in
| one defined error colour and names the reason on the emulator's console
| (native features); any processor exception does the same, and so does a
| machine the display cannot time (a 68020 or later: TT, Falcon). A Mega
| STE is switched to 8 MHz without cache. The STE's scroll registers need
| no care: a reset clears them.

    .include "hardware.inc"
    .include "refusal_reasons.inc"

    .equ    ROM_BASE,       0x00e00000
    .equ    TOS_VERSION,    0x0206      | what the emulator wants to see

    .equ    BANKS_512K,     0x04        | memory controller: bank 0 of 512 KiB
    .equ    RAM_WORKSPACE,  0x7f00
    .equ    RAM_STACK,      0x7f00      | grows down from the workspace
    .equ    RAM_SCREEN0,    0x10000     | SCREEN_BUFFER_BYTES each
    .equ    RAM_SCREEN1,    0x20000
    .equ    RAM_SCRATCH,    0x30000
    .equ    RAM_STREAM0,    0x3e000     | STREAM_BUFFER_BYTES each
    .equ    RAM_STREAM1,    0x45000

    .equ    REFUSED_COLOUR, 0x700       | red: the file was refused
    .equ    CRASHED_COLOUR, 0x707       | magenta: an exception was taken

    .equ    NF_ID,          0x7300
    .equ    NF_CALL,        0x7301

    .text
    .globl  rom_start
rom_start:
    bra.s   reset
    .word   TOS_VERSION
    .long   reset
    .long   ROM_BASE
| Filled in by tslrom: where the picture file lies in the image.
    .ascii  "TSLR"
payload_offset:
    .long   0
payload_length:
    .long   0
| The timing trim, in 4-pixel steps (tslrom --trim).
timing_trim:
    .word   0

reset:
    move.w  #0x2700,sr
    lea     RAM_STACK,sp
    move.b  #BANKS_512K,MMU_CONFIG:w
    bsr     install_vectors
    lea     PALETTE:w,a0                | black until the picture is decoded
    moveq   #7,d0
1:  clr.l   (a0)+
    dbra    d0,1b
    bsr     is_68000
    bne     other_machine
    bsr     slow_mega_ste
    clr.b   SHIFTER_MODE:w
    move.b  #2,VIDEO_SYNC:w             | 50 Hz
    lea     RAM_WORKSPACE,a5
    move.l  #RAM_SCREEN0,WS_SCREEN0(a5)
    move.l  #RAM_SCREEN1,WS_SCREEN1(a5)
    move.l  #RAM_STREAM0,WS_STREAM0(a5)
    move.l  #RAM_STREAM1,WS_STREAM1(a5)
    move.l  #RAM_SCRATCH,WS_SCRATCH(a5)
    clr.w   WS_KEY_EXITS(a5)
    clr.b   WS_PACKET_LEFT(a5)
    move.w  timing_trim(pc),WS_TRIM(a5)
    clr.l   WS_FRAMES(a5)
    clr.l   WS_FRAME_LIMIT(a5)
    move.b  #RAM_SCREEN0>>16,VIDEO_BASE_HI:w
    move.b  #(RAM_SCREEN0>>8)&0xff,VIDEO_BASE_MID:w

    lea     rom_start(pc),a0
    adda.l  payload_offset(pc),a0
    move.l  payload_length(pc),d0
    bsr     decode_picture
    bne.s   refuse
    lea     shown_text(pc),a0
    bsr     report
    movea.l a5,a0
    bsr     show_picture                | shows until the machine is switched off
refuse:
    lea     reasons(pc),a0
    subq.w  #1,d0
    add.w   d0,d0
    adda.w  0(a0,d0.w),a0
refuse_with_text:
    bsr     report
    move.w  #REFUSED_COLOUR,d0
    bra.s   stop_in_colour
other_machine:
    lea     other_machine_text(pc),a0
    bra.s   refuse_with_text

| Every exception but the native-features probe ends here.
crashed:
    move.w  #0x2700,sr
    lea     RAM_STACK,sp
    lea     crashed_text(pc),a0
    bsr     report
    move.w  #CRASHED_COLOUR,d0

| stop_in_colour: d0 = colour for every register; the machine stays there.
stop_in_colour:
    lea     PALETTE:w,a0
    moveq   #15,d1
1:  move.w  d0,(a0)+
    dbra    d1,1b
2:  stop    #0x2700
    bra.s   2b

| An illegal instruction is the native-features call on an emulator without
| them: step over it.
skip_instruction:
    addq.l  #2,2(sp)
    rte

| is_68000: Z on a 68000. A 68020 or later sign-extends the byte; to a
| 68000 the instruction is illegal, and the handler steps over it.
is_68000:
    move.l  #0x80,d0
    .word   0x49c0                      | extb.l d0
    cmpi.l  #0x80,d0
    rts

| slow_mega_ste: a Mega STE's processor control register to 8 MHz without
| cache; on other machines reading it is a bus error, caught here.
slow_mega_ste:
    lea     no_mega_ste(pc),a0
    move.l  a0,8
    movea.l sp,a1                       | the stack as the bus error finds it
    tst.b   MSTE_CPU_CTRL:w
    clr.b   MSTE_CPU_CTRL:w
    bra.s   1f
no_mega_ste:
    movea.l a1,sp                       | the bus error's frame dropped
1:  lea     crashed(pc),a0
    move.l  a0,8
    rts

install_vectors:
    lea     8,a0                        | bus error up to the last user vector
    lea     crashed(pc),a1
    move.w  #256-2-1,d0
1:  move.l  a1,(a0)+
    dbra    d0,1b
    lea     skip_instruction(pc),a1
    move.l  a1,16                       | illegal instruction
    rts

| report: a0 = text; printed on the emulator's console when it offers
| native features.
report:
    move.l  a0,-(sp)
    pea     nf_stderr(pc)
    moveq   #0,d0
    subq.l  #4,sp
    .word   NF_ID
    addq.l  #8,sp
    tst.l   d0
    beq.s   1f
    move.l  d0,-(sp)
    subq.l  #4,sp
    .word   NF_CALL
    addq.l  #8,sp
1:  addq.l  #4,sp
    rts

nf_stderr:      .asciz  "NF_STDERR"
shown_text:     .asciz  "tslrom: showing the picture\n"
crashed_text:   .asciz  "tslrom: error - the display program took an exception\n"
other_machine_text: .asciz "tslrom: error - a 68020 or later (TT, Falcon) cannot time the display; it needs an ST, STE or Mega STE\n"
    REFUSAL_REASONS "tslrom: ", 0
    .even
