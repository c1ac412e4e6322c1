| A stand-in for the operating system, for the tests: a ROM image that loads
| the TOS program appended to it and serves the few GEMDOS and XBIOS calls
| that TSLSHOW.TOS makes, with one picture file (also appended) as the only
| file on its disk. What the program prints, and its exit status, go to the
| emulator's console.

    .include "hardware.inc"

    .equ    BANKS_512K,     0x04
    .equ    SUPER_STACK,    0x7f00
    .equ    BASEPAGE,       0x10000
    .equ    USER_STACK,     0xfff0
    | Malloc hands out memory from here, on purpose not on a 256-byte
    | boundary (blocks under TOS seldom are)...
    .equ    FIRST_FREE,     0x20002
    .equ    MEMORY_END,     0x78000     | ...to the desktop screen
    .equ    DESKTOP,        0x78000
    .equ    FILE_HANDLE,    6
    .equ    E_FILNF,        -33
    .equ    E_NSMEM,        -39
    | Bytes after every block that nothing may write; checked at Pterm.
    .equ    GUARD_BYTES,    512
    .equ    GUARD_VALUE,    0xa5

| Variables, below the supervisor stack.
    .equ    V_DTA,          0x7f00
    .equ    V_FREE,         0x7f04
    .equ    V_POSITION,     0x7f08
    .equ    V_GUARD,        0x7f0c      | the guard bytes after the last block, or 0
    .equ    V_TEXT,         0x7f40      | a line of text being printed

    .text
start:
    bra.s   reset
    .word   0x0206
    .long   reset
    .long   0x00e00000
    .ascii  "TOSH"
program_offset: .long 0                 | filled in by the tests
program_length: .long 0
file_offset:    .long 0
file_length:    .long 0

reset:
    move.w  #0x2700,sr
    lea     SUPER_STACK,sp
    move.b  #BANKS_512K,MMU_CONFIG:w
    lea     8,a0
    lea     crashed(pc),a1
    move.w  #256-2-1,d0
1:  move.l  a1,(a0)+
    dbra    d0,1b
    lea     gemdos(pc),a1
    move.l  a1,0x84                     | trap #1
    lea     xbios(pc),a1
    move.l  a1,0xb8                     | trap #14
    lea     skip_instruction(pc),a1
    move.l  a1,16
    move.b  #0x03,ACIA_KEY_CTRL:w        | keyboard ACIA: master reset, then
    move.b  #0x96,ACIA_KEY_CTRL:w        | 8 bits, 1 stop bit, clock / 64, as TOS sets it
    clr.b   SHIFTER_MODE:w
    move.b  #2,VIDEO_SYNC:w
    move.b  #DESKTOP>>16,VIDEO_BASE_HI:w
    move.b  #(DESKTOP>>8)&0xff,VIDEO_BASE_MID:w
    move.w  #0x777,PALETTE:w            | a white desktop
    move.l  #FIRST_FREE,V_FREE
    clr.l   V_GUARD
    clr.l   V_POSITION
    bsr     load_program
    | user mode, interrupts still off; 4(sp) is the basepage
    lea     USER_STACK,a0
    move.l  #BASEPAGE,4(a0)
    move.l  a0,usp
    move.l  BASEPAGE+8,-(sp)            | text start
    move.w  #0x0700,-(sp)
    rte

| load_program: text and data to the basepage, the rest cleared.
load_program:
    lea     start(pc),a0
    adda.l  program_offset(pc),a0
    lea     BASEPAGE,a1
    moveq   #256/4-1,d0
1:  clr.l   (a1)+
    dbra    d0,1b
    lea     BASEPAGE,a1
    move.l  #BASEPAGE,(a1)              | p_lowtpa
    move.l  #MEMORY_END,4(a1)           | p_hitpa
    move.l  #BASEPAGE+256,8(a1)         | p_tbase
    move.l  2(a0),12(a1)                | p_tlen
    move.l  #BASEPAGE+256,d0
    add.l   2(a0),d0
    move.l  d0,16(a1)                   | p_dbase
    move.l  6(a0),20(a1)                | p_dlen
    add.l   6(a0),d0
    move.l  d0,24(a1)                   | p_bbase
    move.l  10(a0),28(a1)               | p_blen
    move.l  2(a0),d0
    add.l   6(a0),d0                    | text and data bytes
    lea     28(a0),a2
    lea     BASEPAGE+256,a3
    bra.s   3f
2:  move.b  (a2)+,(a3)+
3:  subq.l  #1,d0
    bcc.s   2b
    move.l  10(a0),d0
    bra.s   5f
4:  clr.b   (a3)+
5:  subq.l  #1,d0
    bcc.s   4b
    rts

| The arguments of a trap: on the user stack for a program in user mode,
| behind the exception frame otherwise. a0 = the function number's word.
    .macro  TRAP_ARGUMENTS
    move.l  usp,a0
    btst    #5,(sp)
    beq.s   1f
    lea     6(sp),a0
1:
    .endm

gemdos:
    TRAP_ARGUMENTS
    move.w  (a0)+,d0
    cmpi.w  #0x09,d0
    beq     cconws
    cmpi.w  #0x08,d0
    beq     cnecin
    cmpi.w  #0x1a,d0
    beq     fsetdta
    cmpi.w  #0x3d,d0
    beq     fopen
    cmpi.w  #0x3e,d0
    beq     done_zero
    cmpi.w  #0x3f,d0
    beq     fread
    cmpi.w  #0x42,d0
    beq     fseek
    cmpi.w  #0x48,d0
    beq     malloc
    cmpi.w  #0x4a,d0
    beq     done_zero
    cmpi.w  #0x4c,d0
    beq     pterm
    cmpi.w  #0x4e,d0
    beq     fsfirst
    lea     unknown_text(pc),a0
    bsr     report
    moveq   #-32,d0
    rte

done_zero:
    moveq   #0,d0
    rte

cconws:
    movea.l (a0),a0
    bsr     report
    moveq   #0,d0
    rte

cnecin:
    lea     key_text(pc),a0             | no keyboard here: a key at once
    bsr     report
    moveq   #' ',d0
    rte

fsetdta:
    move.l  (a0),V_DTA
    rte

fsfirst:
    move.l  file_length(pc),d0
    beq.s   not_found
    movea.l V_DTA,a1
    lea     30(a1),a1
    lea     file_name(pc),a0
1:  move.b  (a0)+,(a1)+
    bne.s   1b
    moveq   #0,d0
    rte
not_found:
    moveq   #E_FILNF,d0
    rte

fopen:
    move.l  file_length(pc),d0
    beq.s   not_found
    clr.l   V_POSITION
    moveq   #FILE_HANDLE,d0
    rte

fseek:                                  | offset.l, handle.w, mode.w
    move.l  (a0),d0
    cmpi.w  #2,6(a0)
    bne.s   1f
    add.l   file_length(pc),d0
1:  move.l  d0,V_POSITION
    rte

fread:                                  | handle.w, count.l, buffer.l
    move.l  2(a0),d0
    movea.l 6(a0),a1
    move.l  file_length(pc),d1
    sub.l   V_POSITION,d1
    cmp.l   d1,d0
    bls.s   1f
    move.l  d1,d0
1:  lea     start(pc),a2
    adda.l  file_offset(pc),a2
    adda.l  V_POSITION,a2
    add.l   d0,V_POSITION
    move.l  d0,d1
    bra.s   3f
2:  move.b  (a2)+,(a1)+
3:  subq.l  #1,d1
    bcc.s   2b
    rte

malloc:
    move.l  (a0),d1
    move.l  #MEMORY_END-GUARD_BYTES,d0
    sub.l   V_FREE,d0
    cmpi.l  #-1,d1
    beq.s   1f
    cmp.l   d0,d1
    bhi.s   2f
    move.l  V_FREE,d0
    addq.l  #1,d1
    andi.w  #0xfffe,d1
    add.l   d1,V_FREE
    movea.l V_FREE,a1                   | guard bytes right after the block
    move.l  a1,V_GUARD
    move.w  #GUARD_BYTES-1,d1
3:  move.b  #GUARD_VALUE,(a1)+
    dbra    d1,3b
    addi.l  #GUARD_BYTES,V_FREE
1:  rte
2:  moveq   #0,d0
    rte

pterm:
    move.w  (a0),-(sp)
    move.l  V_GUARD,d0                  | was anything written past the last block?
    beq.s   4f
    movea.l d0,a1
    move.w  #GUARD_BYTES-1,d1
3:  cmpi.b  #GUARD_VALUE,(a1)+
    dbne    d1,3b
    beq.s   4f
    lea     guard_text(pc),a0
    bsr     report
4:  move.w  (sp)+,d0
    lea     V_TEXT,a1
    lea     ended_text(pc),a0
1:  move.b  (a0)+,(a1)+
    bne.s   1b
    subq.l  #1,a1
    addi.b  #'0',d0
    move.b  d0,(a1)+
    move.b  #'\n',(a1)+
    clr.b   (a1)
    lea     V_TEXT,a0
    bsr     report
    move.w  #0x2700,sr
2:  stop    #0x2700
    bra.s   2b

xbios:
    TRAP_ARGUMENTS
    move.w  (a0)+,d0
    cmpi.w  #2,d0
    beq.s   screen_address
    cmpi.w  #3,d0
    beq.s   screen_address
    cmpi.w  #4,d0
    beq.s   getrez
    cmpi.w  #5,d0
    beq.s   setscreen
    cmpi.w  #38,d0
    beq.s   supexec
    lea     unknown_text(pc),a0
    bsr     report
    rte

screen_address:
    moveq   #0,d0
    move.b  VIDEO_BASE_HI:w,d0
    swap    d0
    move.b  VIDEO_BASE_MID:w,d0
    lsl.w   #8,d0
    rte

getrez:
    moveq   #3,d0
    and.b   SHIFTER_MODE:w,d0
    rte

setscreen:                              | logical.l, physical.l, resolution.w
    move.l  4(a0),d0
    bmi.s   1f
    swap    d0
    move.b  d0,VIDEO_BASE_HI:w
    swap    d0
    lsr.w   #8,d0
    move.b  d0,VIDEO_BASE_MID:w
1:  move.w  8(a0),d0
    bmi.s   2f
    move.b  d0,SHIFTER_MODE:w
2:  rte

supexec:
    movea.l (a0),a0
    movem.l d1-d7/a1-a6,-(sp)
    jsr     (a0)
    movem.l (sp)+,d1-d7/a1-a6
    rte

crashed:
    move.w  #0x2700,sr
    lea     SUPER_STACK,sp
    lea     crashed_text(pc),a0
    bsr.s   report
1:  stop    #0x2700
    bra.s   1b

skip_instruction:
    addq.l  #2,2(sp)
    rte

| report: a0 = text, printed on the emulator's console.
report:
    movem.l d0-d1/a0-a1,-(sp)
    move.l  a0,-(sp)
    pea     nf_stderr(pc)
    moveq   #0,d0
    subq.l  #4,sp
    .word   0x7300
    addq.l  #8,sp
    tst.l   d0
    beq.s   1f
    move.l  d0,-(sp)
    subq.l  #4,sp
    .word   0x7301
    addq.l  #8,sp
1:  addq.l  #4,sp
    movem.l (sp)+,d0-d1/a0-a1
    rts

nf_stderr:      .asciz  "NF_STDERR"
file_name:      .asciz  "PICTURE.TSL"
key_text:       .asciz  "tos: key read\n"
ended_text:     .asciz  "tos: program ended with status "
guard_text:     .asciz  "tos: memory past the end of a block was written\n"
unknown_text:   .asciz  "tos: error - unknown system call\n"
crashed_text:   .asciz  "tos: error - exception\n"
    .even
