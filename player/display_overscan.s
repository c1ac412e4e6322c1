| The overscan display: shows the decoded fields of a 416 x 274 picture
| without borders, one field a frame, rewriting the 16 colour registers
| three times on every line.
|
| Every line opens its left border (high resolution for 8 cycles at its
| start), its right border (60 Hz for 8 cycles) and steadies the shifter
| (high resolution again right after); the top border opens with 60 Hz
| across the start of line 34, the bottom one by holding 60 Hz to the end of
| picture lines 226 and 271. The line is then 230 bytes, the picture's 208
| of them from one column left of the emulator's first to its 412th.
| One line takes exactly 512 cycles; taking the cycle of the first switch
| as 0, with each palette one movem.l store (a register every 4 cycles):
|     0  high resolution, 8 low
|    16  palette 0, from picture column 4r - 3
|    92  load palette 1 registers 6-15 and palette 2 registers 10-15
|   168  palette 1, from column 149 + 4r
|   244  load palette 2 registers 0-9
|   296  palette 2, from column 277 + 4r, shown into the next line
|   372  60 Hz, 380 50 Hz (bottom lines: 50 Hz at 504 instead)
|   388  high resolution, 396 low
|   404  load the next line's palette 0 and palette 1 registers 0-5
| The stream holds each line's palettes in that reading order (the decoder
| puts them so). The positions were found on the emulated ST in all four
| wake states and on the STE; the trim does not apply, since the switches
| cannot move.

    .include "hardware.inc"

| From the counter reload (the last line's end) to the top border switch,
| and how long 60 Hz is held there, in loops of 16 cycles. (A loop of 10
| takes 12 in RAM, where every bus cycle waits for its turn, and 10 in ROM.)
| The top border opens with line 34 of 162 bytes from 1123 to 1139 on the
| emulated STE and ST (all wake states): the middle.
    .equ    TOP_DELAY,      1131
    .equ    TOP_HOLD,       31
| After a kernel the reload has already come, and the poll for it ends 92
| cycles later than a poll that sees it come (emulated ST and STE): a
| resynced frame waits that long, less the branch that joins the two.
    .equ    RELOAD_TO_KERNEL_END, 80
| Polls (18 cycles each) for line 34 to show after the switch; it shows
| within the first when the top border opened.
    .equ    TOP_WAIT,       100
| After the sync line's counter starts: the pad that brings the first
| picture line's switch to its cycle, less the preload.
    .equ    SYNC_SHIFT,     16
    .equ    SYNC_PAD,       68
    .equ    BOTTOM_LINE_1,  226
    .equ    BOTTOM_LINE_2,  271

| The kernels are long: in a program they go ahead of the code that reaches
| the uninitialised data, which must stay within 32 KB of it.
    .section .text.kernel,"ax"
    .globl  overscan_frames

| The border switches: d0 = 2 and d1 = 0; a0 = the shifter's mode, a1 = sync.
    .macro  OVERSCAN_LINE_START
    move.b  d0,(a0)                     |   8: high resolution: the left border opens
    move.b  d1,(a0)                     |   8
    movem.l d5-d7/a2-a6,PALETTE:w       |  76: palette 0
    movem.l (sp)+,d5-d7/a2-a6           |  76: palette 1 registers 6-15, palette 2 registers 10-15
    movem.l d2-d7/a2-a3,PALETTE:w       |  76: palette 1
    movem.l (sp)+,d2-d6                 |  52: palette 2 registers 0-9
    movem.l d2-d6/a4-a6,PALETTE:w       |  76: palette 2
    .endm

    .macro  OVERSCAN_LINE
    OVERSCAN_LINE_START                 | 372
    move.b  d1,(a1)                     |   8: 60 Hz: the right border opens
    move.b  d0,(a1)                     |   8
    move.b  d0,(a0)                     |   8: the stabiliser
    move.b  d1,(a0)                     |   8
    movem.l (sp)+,d2-d7/a2-a6           | 100: the next line's palette 1 registers 0-5 and palette 0
    nop                                 |   8
    nop
    .endm

| 60 Hz is held from the right border to the line's end: the bottom border
| stays open.
    .macro  OVERSCAN_BOTTOM_LINE
    OVERSCAN_LINE_START                 | 372
    move.b  d1,(a1)                     |   8: 60 Hz
    nop                                 |   8
    nop
    move.b  d0,(a0)                     |   8: the stabiliser
    move.b  d1,(a0)                     |   8
    movem.l (sp)+,d2-d7/a2-a6           | 100
    move.b  d0,(a1)                     |   8: 50 Hz
    .endm

| overscan_frames: show_picture's frames for a picture the decoder set
| WS_MODE to MODE_OVERSCAN for; the stack holds what show_picture put there.
overscan_frames:
    bra     resync

| Right after the last line the counter has just been reloaded with the
| base: the frame's timing counts from the kernel's exact end. A first
| frame, or one whose top border stayed closed, times itself from the
| reload instead, which the poll sees only after a frame has been shown.
resync:
    bsr     field_base
    movem.l d0-d1,-(sp)
    move.l  d6,d0                       | taken at the next reload
    bsr     set_base
    movem.l (sp)+,d0-d1
wait_shown:
    cmp.b   VIDEO_COUNT_HI:w,d0
    bne.s   wait_first_reload
    cmp.b   VIDEO_COUNT_MID:w,d1
    bne.s   wait_first_reload
    tst.b   VIDEO_COUNT_LO:w
    beq.s   wait_shown
wait_first_reload:
    cmp.b   VIDEO_COUNT_HI:w,d0
    bne.s   wait_first_reload
    cmp.b   VIDEO_COUNT_MID:w,d1
    bne.s   wait_first_reload
    tst.b   VIDEO_COUNT_LO:w
    bne.s   wait_first_reload
    | The reload comes this much before a kernel's end: as late as that.
    .rept   RELOAD_TO_KERNEL_END/4
    nop
    .endr
    bra.s   frame_start
next_frame:
    bsr     field_base
wait_reload:
    cmp.b   VIDEO_COUNT_HI:w,d0
    bne.s   wait_reload
    cmp.b   VIDEO_COUNT_MID:w,d1
    bne.s   wait_reload
    tst.b   VIDEO_COUNT_LO:w
    bne.s   wait_reload
frame_start:

    | From here to the top border switch every path takes the same time.
    addq.l  #1,WS_FRAMES(a5)
    move.l  WS_FRAME_LIMIT(a5),d0       | a time limit, if any, has run out
    beq.s   1f
    cmp.l   WS_FRAMES(a5),d0
    bhs.s   1f                       | the limit's own frame is shown too
    moveq   #0,d0
    bra     leave_display
1:  lsr.w   #2,d7
    addq.w  #1,d7                       | the field after this one
    cmp.w   WS_FIELDS(a5),d7
    blo.s   2f
    moveq   #0,d7
2:  move.l  d7,(sp)
    moveq   #0,d0                       | black above the picture
    moveq   #0,d1
    moveq   #0,d2
    moveq   #0,d3
    moveq   #0,d4
    moveq   #0,d5
    movea.l d0,a2
    movea.l d0,a3
    movem.l d0-d5/a2-a3,PALETTE:w

    lea     VIDEO_SYNC:w,a1
    moveq   #2,d0
    moveq   #0,d1
    move.w  #TOP_DELAY,d2
3:  exg     d3,d4                       |  6: a loop of 16 cycles, whose bus
    dbra    d2,3b                       | 10  cycles keep step with the shifter's
    move.b  d1,(a1)                     | 60 Hz across the start of line 34
    move.w  #TOP_HOLD,d2
4:  exg     d3,d4
    dbra    d2,4b
    move.b  d0,(a1)

    lea     VIDEO_COUNT_LO:w,a2
    moveq   #TOP_WAIT,d2
5:  tst.b   (a2)                        | line 34 shows, at once
    dbne    d2,5b
    beq     resync                      | or the top border stayed closed
    | The counter runs through this frame now; during the vertical sync it
    | would still have taken a new base.
    move.l  (sp),d7
    lsl.w   #2,d7
    move.l  WS_SCREEN0(a5,d7.w),d0      | the next field's screen, for the next frame
    bsr     set_base
    bsr     key_pressed                 | a key, while line 34 shows
    bne     leave_display
    move.l  sp,a0
    move.l  a0,usp                      | the stack pointer is the stream pointer from here
    movea.l a4,sp
    lea     SHIFTER_MODE:w,a0
    lea     VIDEO_SYNC:w,a1
    lea     VIDEO_COUNT_LO:w,a2
    moveq   #2,d0
    moveq   #0,d1
    moveq   #0,d2
6:  move.b  (a2),d3                     | until line 34 has shown
    nop
    nop
    cmp.b   (a2),d3
    bne.s   6b
7:  move.b  (a2),d2                     | line 35 starts: the sync
    cmp.b   d3,d2
    beq.s   7b
    | The poll sees the counter up to one loop late: shift by what it has
    | moved since, so that the code below runs at one fixed cycle.
    sub.b   d3,d2
    andi.w  #0xff,d2
    moveq   #SYNC_SHIFT,d3
    sub.w   d2,d3
    lsl.w   d3,d3
    movem.l (sp)+,d2-d7/a2-a6           | 100: line 0's palette 1 registers 0-5 and palette 0
    .rept   SYNC_PAD
    nop
    .endr
    .rept   BOTTOM_LINE_1
    OVERSCAN_LINE
    .endr
    OVERSCAN_BOTTOM_LINE
    .rept   BOTTOM_LINE_2-BOTTOM_LINE_1-1
    OVERSCAN_LINE
    .endr
    OVERSCAN_BOTTOM_LINE
    .rept   OS_LINES-BOTTOM_LINE_2-1
    OVERSCAN_LINE
    .endr
    move.l  usp,a0
    movea.l a0,sp
    bra     next_frame


| field_base: a5 = workspace, d7 = the field shown next (x 4), d6 = its screen,
| a4 = its palette stream, d0.b and d1.b = bits 16-23 and 8-15 of the screen.
field_base:
    movea.l 8(sp),a5
    move.l  4(sp),d7
    lsl.w   #2,d7
    move.l  WS_SCREEN0(a5,d7.w),d6
    movea.l WS_STREAM0(a5,d7.w),a4
    move.l  d6,d0
    swap    d0
    move.l  d6,d1
    lsr.w   #8,d1
    rts

