| A stand-in for the operating system, for the tests: a ROM image that loads
| the TOS program appended to it and serves the few GEMDOS and XBIOS calls
| that TSLSHOW.TOS makes, with one picture file (also appended) and
| optionally a settings file as the only files on its disk. Like TOS it
| runs the program in user mode with the vertical blank and the 200 Hz
| timer interrupts on, keeps a 200 Hz counter and a clock fed by a 20 ms
| handoff, and offers a cookie jar naming the machine and a console whose
| line wrap starts off. What the program prints and writes, its exit
| status, the counter and the clock go to the emulator's console.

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
    .equ    SETTINGS_HANDLE,7
    .equ    CREATED_HANDLE, 8
    .equ    HZ_200,         0x4ba
    .equ    ETV_TIMER,      0x400       | the 20 ms handoff, called every fourth tick
    .equ    TIMER_MS,       0x442
    .equ    P_COOKIES,      0x5a0
    .equ    COOKIE_JAR,     0x800
    .equ    MFP_IERB,       0xfffffa09
    .equ    MFP_ISRB,       0xfffffa11
    .equ    MFP_IMRB,       0xfffffa15
    .equ    MFP_TCDCR,      0xfffffa1d
    .equ    MFP_TCDR,       0xfffffa23
    .equ    MCH_MEGA_STE,   0x00010010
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
    .equ    V_FLOPPY_VBLS,  0x7f10      | vertical blanks until the drive is deselected
    .equ    V_SETTINGS_AT,  0x7f14      | read position in the settings file
    .equ    V_TEXT,         0x7f40      | a line of text being printed
    .equ    V_LISTED,       0x7f18      | the next file Fsnext looks at
    .equ    V_CLOCK_MS,     0x7f1c      | milliseconds the handoff was told of
    .equ    V_TICK_PHASE,   0x7f20      | ticks to the next handoff
    .equ    V_PATTERN_END,  0x7f24      | the last four characters of Fsfirst's pattern (".TSL")
    .equ    V_CONSOLE,      0x0a00      | console variables (Line-A, where a user may read them) end here...
    .equ    V_CONSOLE_COLUMNS,0x09d4    | ...with the last column 44 bytes before: 40 columns
    .equ    V_CONSOLE_FLAGS,0x09fa      | ...and the flags 6 bytes before: wrap off
    .equ    MORE_FILES,     8
    .equ    MORE_FILE_BYTES,24          | offset, length, name
    .equ    MORE_HANDLES,   10          | handles 10 on are the more files

    .text
start:
    bra.s   to_reset
    .word   0x0206
    .long   reset
    .long   0x00e00000
    .ascii  "TOSH"
program_offset: .long 0                 | filled in by the tests
program_length: .long 0
file_offset:    .long 0
file_length:    .long 0
machine_cookie: .long -1                | the _MCH value; -1: no cookie jar
floppy_vbls:    .long 0                 | 0: the drive is deselected from the start
settings_offset:.long 0                 | TSLSHOW.INF, when its length is not 0
settings_length:.long 0
file_name:      .asciz "PICTURE.TSL"    | 16 bytes for the picture file's name
    .space  4
to_reset:
    bra.w   reset
| More files beside it (at 68): how many, then for each its offset, length and
| name (16 bytes), all filled in by the tests.
more_files:     .long 0
more_file_table:.space MORE_FILES*MORE_FILE_BYTES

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
    lea     bios(pc),a1
    move.l  a1,0xb4                     | trap #13
    lea     line_a(pc),a1
    move.l  a1,0x28
    lea     clock_handoff(pc),a1
    move.l  a1,ETV_TIMER:w
    move.w  #20,TIMER_MS:w
    clr.l   V_CLOCK_MS
    move.w  #4,V_TICK_PHASE
    clr.w   V_CONSOLE_FLAGS
    move.w  #39,V_CONSOLE_COLUMNS
    lea     xbios(pc),a1
    move.l  a1,0xb8                     | trap #14
    lea     skip_instruction(pc),a1
    move.l  a1,16
    lea     vertical_blank(pc),a1
    move.l  a1,0x70
    lea     timer_c(pc),a1
    move.l  a1,0x114                    | MFP vector base 0x40, channel 5
    lea     no_interrupt(pc),a1
    move.l  a1,0x68                     | horizontal blank: masked anyway
    clr.l   HZ_200:w
    bsr     set_up_cookie_jar
    bsr     set_up_floppy
    bsr     set_up_timer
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
    | user mode with interrupts from level 4 on, as under TOS; 4(sp) is
    | the basepage
    lea     USER_STACK,a0
    move.l  #BASEPAGE,4(a0)
    move.l  a0,usp
    move.l  BASEPAGE+8,-(sp)            | text start
    move.w  #0x0300,-(sp)
    rte

| The cookie jar: _MCH as the tests ask, _VDO to match, on a Mega STE the
| processor at 16 MHz with its cache, as the system sets it.
set_up_cookie_jar:
    clr.l   P_COOKIES:w
    move.l  machine_cookie(pc),d0
    cmpi.l  #-1,d0
    beq.s   1f
    lea     COOKIE_JAR,a0
    move.l  a0,P_COOKIES:w
    move.l  #0x5f4d4348,(a0)+           | "_MCH"
    move.l  d0,(a0)+
    move.l  #0x5f56444f,(a0)+           | "_VDO"
    clr.w   d0
    move.l  d0,(a0)+
    clr.l   (a0)+
    move.l  #8,(a0)+
    move.l  machine_cookie(pc),d0
    cmpi.l  #MCH_MEGA_STE,d0
    bne.s   1f
    move.b  #0x03,MSTE_CPU_CTRL:w
1:  rts

| Sound chip port A as output, drive A selected when the tests ask for it.
set_up_floppy:
    move.b  #7,PSG_SELECT:w
    move.b  #0xff,PSG_WRITE:w           | ports out, no tone, no noise
    move.b  #PSG_PORT_A,PSG_SELECT:w
    move.b  #0x07,PSG_WRITE:w           | both drives deselected
    move.l  floppy_vbls(pc),V_FLOPPY_VBLS
    beq.s   1f
    move.b  #0x05,PSG_WRITE:w           | drive A selected
1:  rts

| Timer C every 5 ms: 2.4576 MHz / 64 / 192; software end of interrupt.
set_up_timer:
    move.b  #0x48,MFP_VR:w
    move.b  #192,MFP_TCDR:w
    move.b  #0x50,MFP_TCDCR:w           | timer C: divide by 64
    bset    #5,MFP_IERB:w
    bset    #5,MFP_IMRB:w
    rts

timer_c:
    addq.l  #1,HZ_200:w
    subq.w  #1,V_TICK_PHASE
    bne.s   1f
    move.w  #4,V_TICK_PHASE
    movem.l d0-d7/a0-a6,-(sp)
    move.w  TIMER_MS:w,-(sp)
    movea.l ETV_TIMER:w,a0
    jsr     (a0)
    addq.l  #2,sp
    movem.l (sp)+,d0-d7/a0-a6
1:  move.b  #0xdf,MFP_ISRB:w            | in service no longer
no_interrupt:
    rte

| clock_handoff: 4(sp) = the milliseconds since the last call.
clock_handoff:
    moveq   #0,d0
    move.w  4(sp),d0
    add.l   d0,V_CLOCK_MS
    rts

| line_a: only $A000, the console's variables.
line_a:
    lea     V_CONSOLE,a0
    move.l  a0,d0
    addq.l  #2,2(sp)
    rte


| Deselects the drive after the vertical blanks the tests asked for, as
| the system does once the motor stops.
vertical_blank:
    tst.l   V_FLOPPY_VBLS
    beq.s   1f
    subq.l  #1,V_FLOPPY_VBLS
    bne.s   1f
    move.w  sr,-(sp)
    ori.w   #0x0700,sr
    move.b  #PSG_PORT_A,PSG_SELECT:w
    move.b  #0x07,PSG_WRITE:w
    move.w  (sp)+,sr
    movem.l a0,-(sp)
    lea     deselected_text(pc),a0
    bsr     report
    movem.l (sp)+,a0
1:  rte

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
    cmpi.w  #0x4f,d0
    beq     fsnext
    cmpi.w  #0x3c,d0
    beq     fcreate
    cmpi.w  #0x40,d0
    beq     fwrite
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

| fsfirst, fsnext: the files whose names end as the pattern does ("*.TSL",
| "*.SPU") one after the other, the first file and then the more files,
| into the DTA.
fsfirst:
    clr.l   V_LISTED
    movea.l (a0),a1
1:  tst.b   (a1)+
    bne.s   1b
    move.b  -5(a1),V_PATTERN_END
    move.b  -4(a1),V_PATTERN_END+1
    move.b  -3(a1),V_PATTERN_END+2
    move.b  -2(a1),V_PATTERN_END+3
fsnext:
    move.l  V_LISTED,d0
    addq.l  #1,V_LISTED
    tst.l   d0
    bne.s   1f
    move.l  file_length(pc),d1          | number 0: the first file
    beq.s   fsnext
    lea     file_name(pc),a0
    bra.s   2f
1:  subq.l  #1,d0
    cmp.l   more_files(pc),d0
    bhs.s   not_found
    mulu    #MORE_FILE_BYTES,d0
    lea     more_file_table(pc),a0
    adda.l  d0,a0
    move.l  4(a0),d1
    lea     8(a0),a0
2:  bsr     is_picture_name
    bne.s   fsnext
    movea.l V_DTA,a1
    move.l  d1,26(a1)
    lea     30(a1),a1
3:  move.b  (a0)+,(a1)+
    bne.s   3b
    moveq   #0,d0
    rte
not_found:
    moveq   #E_FILNF,d0
    rte

| is_picture_name: a0 = a name. Z when it ends as the pattern does. Keeps
| a0 and d1.
is_picture_name:
    movea.l a0,a1
1:  tst.b   (a1)+
    bne.s   1b
    subq.l  #5,a1                       | the last four characters
    cmpa.l  a0,a1
    blo.s   2f
    lea     V_PATTERN_END,a2
    cmpm.b  (a1)+,(a2)+
    bne.s   2f
    cmpm.b  (a1)+,(a2)+
    bne.s   2f
    cmpm.b  (a1)+,(a2)+
    bne.s   2f
    cmpm.b  (a1)+,(a2)+
2:  rts

| fopen: name.l, mode.w. The picture file by its name, the settings, or
| one of the more files.
fopen:
    movea.l (a0),a1
    lea     file_name(pc),a2
    bsr     same_name
    bne.s   1f
    move.l  file_length(pc),d0
    beq.s   not_found
    clr.l   V_POSITION
    moveq   #FILE_HANDLE,d0
    rte
1:  movea.l (a0),a1
    lea     settings_name(pc),a2
    bsr     same_name
    bne.s   2f
    move.l  settings_length(pc),d0
    beq.s   not_found
    clr.l   V_SETTINGS_AT
    moveq   #SETTINGS_HANDLE,d0
    rte
2:  moveq   #0,d1                       | d1: the more file looked at
    lea     more_file_table+8(pc),a2
3:  cmp.l   more_files(pc),d1
    bhs     not_found
    movea.l (a0),a1
    move.l  a2,-(sp)
    bsr     same_name
    movea.l (sp)+,a2
    beq.s   4f
    lea     MORE_FILE_BYTES(a2),a2
    addq.l  #1,d1
    bra.s   3b
4:  clr.l   V_POSITION
    moveq   #MORE_HANDLES,d0
    add.l   d1,d0
    rte

| open_file: d0.w = a handle. Returns a2 = the file's bytes, d1 = its
| length, a1 = its read position's variable. Keeps a0.
open_file:
    lea     start(pc),a2
    lea     V_POSITION,a1
    cmpi.w  #SETTINGS_HANDLE,d0
    bne.s   1f
    adda.l  settings_offset(pc),a2
    move.l  settings_length(pc),d1
    lea     V_SETTINGS_AT,a1
    rts
1:  cmpi.w  #MORE_HANDLES,d0
    bhs.s   2f
    adda.l  file_offset(pc),a2
    move.l  file_length(pc),d1
    rts
2:  subi.w  #MORE_HANDLES,d0
    mulu    #MORE_FILE_BYTES,d0
    move.l  a0,-(sp)
    lea     more_file_table(pc),a0
    adda.l  d0,a0
    adda.l  (a0)+,a2
    move.l  (a0),d1
    movea.l (sp)+,a0
    rts

| same_name: a1, a2 = names. Z when equal.
same_name:
1:  move.b  (a1)+,d0
    cmp.b   (a2)+,d0
    bne.s   2f
    tst.b   d0
    bne.s   1b
2:  rts

fseek:                                  | offset.l, handle.w, mode.w
    move.w  4(a0),d0
    bsr     open_file
    move.l  (a0),d0
    cmpi.w  #2,6(a0)
    bne.s   1f
    add.l   d1,d0
1:  move.l  d0,(a1)
    rte

fread:                                  | handle.w, count.l, buffer.l
    move.w  (a0),d0
    bsr     open_file

| read_from: a0 = the call's arguments, a1 = the file's read position,
| a2 = its bytes, d1 = its length. Only d0-d2/a0-a2 change, as under TOS.
read_from:
    move.l  2(a0),d0
    movea.l 6(a0),a0                    | the buffer
    sub.l   (a1),d1
    cmp.l   d1,d0
    bls.s   2f
    move.l  d1,d0
2:  adda.l  (a1),a2
    add.l   d0,(a1)
    move.l  d0,d1
    bra.s   4f
3:  move.b  (a2)+,(a0)+
4:  subq.l  #1,d1
    bcc.s   3b
    rte

fcreate:                                | name.l, attributes.w
    moveq   #CREATED_HANDLE,d0
    rte

| fwrite: handle.w, count.l, buffer.l. What is written goes to the console.
fwrite:
    move.l  2(a0),d0
    cmpi.l  #64,d0
    bhi.s   2f
    lea     V_TEXT,a2
    lea     wrote_text(pc),a1
1:  move.b  (a1)+,(a2)+
    bne.s   1b
    movea.l 6(a0),a1
    subq.l  #1,a2
    move.l  d0,d1
    bra.s   4f
3:  move.b  (a1)+,(a2)+
4:  subq.l  #1,d1
    bcc.s   3b
    clr.b   (a2)
    move.l  d0,-(sp)
    lea     V_TEXT,a0
    bsr     report
    move.l  (sp)+,d0
    rte
2:  moveq   #-1,d0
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
4:  lea     ticks_at_end_text(pc),a0
    move.l  HZ_200:w,d0
    moveq   #8,d1
    bsr     report_hex
    lea     clock_at_end_text(pc),a0
    move.l  V_CLOCK_MS,d0
    moveq   #8,d1
    bsr     report_hex
    move.l  machine_cookie(pc),d0
    cmpi.l  #MCH_MEGA_STE,d0
    bne.s   5f
    lea     processor_text(pc),a0
    moveq   #0,d0
    move.b  MSTE_CPU_CTRL:w,d0
    moveq   #2,d1
    bsr     report_hex
5:  move.w  (sp)+,d0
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

| bios: Bconstat says no key is waiting (keys reach the program only
| through the keyboard ACIA here).
bios:
    TRAP_ARGUMENTS
    move.w  (a0)+,d0
    cmpi.w  #1,d0
    bne.s   1f
    moveq   #0,d0
    rte
1:  lea     unknown_text(pc),a0
    bsr     report
    moveq   #-32,d0
    rte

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
    move.l  a0,-(sp)
    lea     supervisor_text(pc),a0
    move.l  HZ_200:w,d0
    moveq   #8,d1
    bsr     report_hex
    movea.l (sp)+,a0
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

| report_hex: a0 = text, d0 = a number, d1 = its hexadecimal digits;
| printed with a line break.
report_hex:
    movem.l d0-d2/a0-a1,-(sp)
    lea     V_TEXT,a1
1:  move.b  (a0)+,(a1)+
    bne.s   1b
    subq.l  #1,a1
    move.w  d1,d2
    lsl.w   #2,d2
    ror.l   d2,d0                       | the top digit first
    subq.w  #1,d1
2:  rol.l   #4,d0
    moveq   #15,d2
    and.b   d0,d2
    move.b  hex_digits(pc,d2.w),(a1)+
    dbra    d1,2b
    move.b  #'\n',(a1)+
    clr.b   (a1)
    lea     V_TEXT,a0
    bsr.s   report
    movem.l (sp)+,d0-d2/a0-a1
    rts
hex_digits:     .ascii  "0123456789abcdef"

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
key_text:       .asciz  "tos: key read\n"
settings_name:  .asciz  "TSLSHOW.INF"
wrote_text:     .asciz  "tos: wrote "
deselected_text:.asciz  "tos: floppy drive deselected\n"
supervisor_text:.asciz  "tos: supervisor call at 200 Hz tick "
ticks_at_end_text: .asciz "tos: 200 Hz tick at the end "
clock_at_end_text: .asciz "tos: clock milliseconds at the end "
processor_text: .asciz  "tos: processor control "
ended_text:     .asciz  "tos: program ended with status "
guard_text:     .asciz  "tos: memory past the end of a block was written\n"
unknown_text:   .asciz  "tos: error - unknown system call\n"
crashed_text:   .asciz  "tos: error - exception\n"
    .even
