| The display routine: shows the decoded fields of a picture, one field a
| frame, rewriting the 16 colour registers three times on every line at the
| columns the converter's line timing assumes.
|
| One line of the kernel takes exactly 512 cycles, a whole PAL scanline.
| Taking the column where line y shows its first pixel as cycle 0, the
| palette writes land at:
|   palette 0, register r:        4r                (movem.l, one register every 4 cycles)
|   palette 1, registers 0-13:    76 + 4r           (a second movem.l right behind the first)
|   palette 1, registers 14-15:   148, 152          (move.l (sp)+,abs.w)
|   palette 2, registers 0-13:    176 + 4r + 12 x floor(r / 2)   (move.l (sp)+,(a0)+ every 20 cycles)
|   register 0 black:             316               (the last four columns, which the timing leaves
|                                                     free of register 0, the right border, and the
|                                                     left one up to column 0)
|   palette 2, registers 14-15:   332, 336          (after the last column, for the next line's start)
| The stack pointer walks the palette stream, so one movem.l loads the
| fifteen long words of palettes 0 and 1; interrupts stay off throughout.
| Line 0 has no line above it: it is black up to palette 2, which it takes
| at the same columns as every other line, and the top border is black.
| The trim (WS_TRIM) moves every write by 4 cycles a step, the finest step
| there is: the processor's bus cycles start on every fourth cycle only.

    .include "hardware.inc"
    .include "display_sync.inc"


| The kernels are long: in a program they go ahead of the code that reaches
| the uninitialised data, which must stay within 32 KB of it.
    .section .text.kernel,"ax"
    .globl  show_picture
    .globl  key_pressed
    .globl  set_base
    .globl  leave_display

| The last 212 cycles of a scanline: palette 2, then register 0 black for
| the borders, then registers 14 and 15 of palette 2 for the next line's
| start.
    .macro  PALETTE_2_AND_BORDER
    lea     PALETTE:w,a0                |   8
    .rept   7
    move.l  (sp)+,(a0)+                 | 140: palette 2 from column 176, two registers a move
    .endr
    moveq   #0,d1                       |   4: register 15 shows palette 1 up to column 319
    move.w  d1,PALETTE:w                |  12: register 0 black from column 316, before the border
    move.l  (sp)+,(a0)+                 |  20: registers 14-15 of palette 2, in the border
    .rept   7
    nop                                 |  28: pads the line to 512 cycles
    .endr
    .endm

| One scanline: the palettes of line y are read from (sp)+ in stream order.
    .macro  KERNEL_LINE
    movem.l (sp)+,d0-d7/a0-a6           | 132: palette 0 and registers 0-13 of palette 1
    movem.l d0-d7,PALETTE:w             |  76: palette 0 from column 0
    movem.l a0-a6,PALETTE:w             |  68: palette 1 from column 76
    move.l  (sp)+,PALETTE_14:w          |  24: registers 14-15 of palette 1 at 148
    PALETTE_2_AND_BORDER                | 212
    .endm

| show_picture: a0 = workspace (see hardware.inc), decoded; an overscan
| picture goes to its own routine.
| Shows field 0 and field 1 on alternate frames (field 0 alone for a
| one-field picture), counting them in WS_FRAMES. Returns d0.w = the scan
| code of a key pressed if WS_KEY_EXITS is set, or 0 once it has shown
| WS_FRAME_LIMIT frames (when not 0); otherwise never. Interrupts are off while
| it runs; all registers but d0/d1/a0/a1 are kept, and the user stack
| pointer too.
show_picture:
    movem.l d2-d7/a2-a6,-(sp)
    move.w  sr,-(sp)
    ori.w   #0x0700,sr
    move.l  usp,a1
    move.l  a1,-(sp)
    move.l  a0,-(sp)                    | the workspace, at 4(sp) between frames
    moveq   #0,d7                       | the field shown next
    move.l  d7,-(sp)                    | kept at 0(sp) across the kernel
    cmpi.w  #MODE_OVERSCAN,WS_MODE(a0)
    beq     overscan_frames
    cmpi.w  #MODE_SPECTRUM,WS_MODE(a0)
    beq     spectrum_frames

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
    move.l  (sp),d7                     | field to show
    lsl.w   #2,d7
    move.l  WS_SCREEN0(a5,d7.w),d6      | screen of this field
    movea.l WS_STREAM0(a5,d7.w),a4      | palette stream of this field
    lsr.w   #2,d7
    addq.w  #1,d7                       | the field after it
    cmp.w   WS_FIELDS(a5),d7
    blo.s   1f
    moveq   #0,d7
1:  move.l  d7,(sp)

    move.l  d6,d0                       | taken into the counter at the next vertical blank
    bsr     set_base
    bsr     key_pressed
    bne     leave_display

    | Black for the top border and line 0 up to its palette 2.
    lea     PALETTE:w,a0
    moveq   #0,d0
    moveq   #15,d1
1:  move.w  d0,(a0)+
    dbra    d1,1b
    lea     2*32(a4),a4                 | the stream starts at line 0's palette 2

    SYNC_TO_LINE_0
    PALETTE_2_AND_BORDER                | line 0
    .rept   199
    KERNEL_LINE
    .endr
    move.l  usp,a0
    movea.l a0,sp
    bra     next_frame

| leave_display: from a frame loop, with the stack as show_picture made it.
leave_display:
    addq.l  #4,sp                       | field
    addq.l  #4,sp                       | workspace
    move.l  (sp)+,a1
    move.l  a1,usp
    move.w  (sp)+,sr
    movem.l (sp)+,d2-d7/a2-a6
    rts

| set_base: d0 = a screen; the counter takes it at the next reload.
set_base:
    move.l  d0,d1
    swap    d1
    move.b  d1,VIDEO_BASE_HI:w
    lsr.w   #8,d0
    move.b  d0,VIDEO_BASE_MID:w
    rts

| key_pressed: a5 = workspace. Returns d0.w = the scan code of a key going
| down (not Z) when WS_KEY_EXITS is set and the keyboard has sent one, else
| 0; reads at most one byte.
key_pressed:
    moveq   #0,d0
    tst.w   WS_KEY_EXITS(a5)
    beq.s   1f
    btst    #0,ACIA_KEY_CTRL:w
    beq.s   1f
    move.b  ACIA_KEY_DATA:w,d0
    bsr.s   key_byte
1:  tst.w   d0
    rts

| key_byte: d0.b = a byte from the keyboard processor. Returns d0.w = the
| scan code of a key going down, else 0; mouse and status packets are
| skipped whole.
key_byte:
    lea     WS_PACKET_LEFT(a5),a0
    tst.b   (a0)
    beq.s   1f
    subq.b  #1,(a0)
    moveq   #0,d0
    rts
1:  cmpi.b  #0xf6,d0
    blo.s   2f
    | a packet header: the bytes that follow it are not keys
    andi.w  #0xff,d0
    sub.w   #0xf6,d0
    move.b  packet_lengths(pc,d0.w),(a0)
    moveq   #0,d0
    rts
2:  andi.w  #0xff,d0
    bclr    #7,d0                       | break codes have bit 7 set
    beq.s   3f
    moveq   #0,d0
3:  rts
packet_lengths:
    .byte   7,5,2,2,2,2,6,2,1,1
    .even
