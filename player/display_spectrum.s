| The Spectrum 512 display: a picture's one field a frame, each line's
| palette 0 written in the border before the line, palettes 1 and 2 across
| the line, one register after another at the columns of the format.
|
| One line of the kernel takes exactly 512 cycles. Taking the column where
| line y shows its first pixel as cycle 0, sixteen move.l (sp)+,(a0)+ write
| registers 2k and 2k + 1 of palette 1 at 20k + LEAD and 20k + LEAD + 4,
| and of palette 2 160 columns later; then palette 0 of the next line is
| loaded and written with movem.l from column 404 on, in the border. The
| format's decoders change register c at 10c + 1 (even c) and 10c - 5 (odd
| c), plus 160: a bus cycle starts on every fourth cycle only, so the write
| lands on the column before (LEAD = 0), where the converter keeps the
| register out of its own pictures.
| Line 0 is black: every register stays black from the frame's start until
| line 1's palette 0, written past line 0's last column.

    .include "hardware.inc"
    .include "display_sync.inc"

| Nops from line 0's tail to line 1's first write at its column LEAD.
    .equ    LEAD_PAD,       7

    .section .text.kernel,"ax"
    .globl  spectrum_frames

| One line: palettes 1 and 2 of line y, then palette 0 of line y + 1; a
| loop, so that the program's code stays within reach of its data. a0, a1
| and a2 point at the registers; d7 counts the lines.
    .macro  SPECTRUM_LINES
1:
    .rept   8
    move.l  (sp)+,(a0)+                 | 160: palette 1, two registers every 20 columns
    .endr
    .rept   8
    move.l  (sp)+,(a1)+                 | 160: palette 2, 160 columns later
    .endr
    movem.l (sp)+,d0-d6/a3              |  76: the next line's palette 0
    movem.l d0-d6/a3,(a2)               |  72: written in the border, from column 404
    movea.l a2,a0                       |   4
    movea.l a2,a1                       |   4
    .rept   6
    nop                                 |  24: pads the line to 512 cycles
    .endr
    dbra    d7,1b                       |  12: 10, and the bus's next 4-cycle slot
    .endm

| spectrum_frames: show_picture's frames for a picture the decoder set
| WS_MODE to MODE_SPECTRUM for; the stack holds what show_picture put there.
spectrum_frames:
next_frame:
    movea.l 4(sp),a5                    | workspace
    addq.l  #1,WS_FRAMES(a5)
    move.l  WS_FRAME_LIMIT(a5),d0       | a time limit, if any, has run out
    beq.s   5f
    cmp.l   WS_FRAMES(a5),d0
    bhs.s   5f                       | the limit's own frame is shown too
    moveq   #0,d0
    bra     leave_display
5:
    move.l  WS_SCREEN0(a5),d6           | one field
    movea.l WS_STREAM0(a5),a4
    move.l  d6,d0                       | taken into the counter at the next vertical blank
    bsr     set_base
    bsr     key_pressed
    bne     leave_display

    | Black for the top border and line 0.
    lea     PALETTE:w,a0
    moveq   #0,d0
    moveq   #15,d1
1:  move.w  d0,(a0)+
    dbra    d1,1b

    SYNC_TO_LINE_0
    | From here the 48-colour display's first move.l starts 8 cycles on and
    | writes at line 0's column 176; line 1's first move.l starts 336 cycles
    | after that one. Line 1's palette 0 is written past line 0's end.
    .rept   36
    nop                                 | 144
    .endr
    movem.l (sp)+,d0-d6/a3              |  76: line 1's palette 0
    lea     PALETTE:w,a2                |   8
    movem.l d0-d6/a3,(a2)               |  72
    movea.l a2,a0                       |   4
    movea.l a2,a1                       |   4
    move.w  #199-1,d7                   |   8
    .rept   LEAD_PAD
    nop                                 |  28: to line 1's first write
    .endr
    SPECTRUM_LINES
    move.l  usp,a0
    movea.l a0,sp
    bra     next_frame
