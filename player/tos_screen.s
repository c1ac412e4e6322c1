| What is on view around TSLSHOW's shows. The desktop's screen, resolution,
| frequency and colours are kept before the first show and given back after
| the last. Each change of view lands whole at a vertical blank (screen,
| resolution, frequency and colours together), so that no frame shows one
| view's picture in another's colours. The system is never asked to change
| the resolution: it would clear the console a shell's text is on.

    .include "hardware.inc"

    .equ    HZ_200,         0x4ba
    .equ    BLANK_WAIT_TICKS, 10        | two frames: a blank comes within one
    .equ    LOW_RESOLUTION, 0
    .equ    SYNC_50_HZ,     1           | VIDEO_SYNC bit

    .text
    .globl  save_desktop, desktop_view, show_view, black_at_once, desktop_is_low_resolution

| save_desktop: supervisor mode. Keeps the desktop's view.
save_desktop:
    lea     desktop(pc),a0
    move.b  VIDEO_SYNC:w,(a0)+
    move.b  SHIFTER_MODE:w,(a0)+
    move.b  VIDEO_BASE_HI:w,(a0)+
    move.b  VIDEO_BASE_MID:w,(a0)+
    lea     PALETTE:w,a1
    moveq   #15,d0
1:  move.w  (a1)+,(a0)+
    dbra    d0,1b
    rts

| desktop_is_low_resolution: returns Z when the desktop's screen has 40
| columns.
desktop_is_low_resolution:
    move.b  desktop+1(pc),d0
    andi.b  #3,d0
    rts

| desktop_view: supervisor mode, interrupts on. The desktop on view again,
| from the next vertical blank.
desktop_view:
    move.b  desktop+2(pc),VIDEO_BASE_HI:w
    move.b  desktop+3(pc),VIDEO_BASE_MID:w
    lea     apply_desktop(pc),a1
    bra.s   at_next_blank

apply_desktop:
    lea     desktop(pc),a0
    move.b  (a0)+,VIDEO_SYNC:w
    move.b  (a0)+,SHIFTER_MODE:w
    addq.l  #2,a0
    bra.s   set_colours

| show_view: supervisor mode, interrupts on. Low resolution at 50 Hz, every
| colour black, from the next vertical blank: the screen a show starts from,
| and the one between pictures.
show_view:
    lea     apply_show(pc),a1
    bra.s   at_next_blank

apply_show:
    bset    #SYNC_50_HZ,VIDEO_SYNC:w
    move.b  #LOW_RESOLUTION,SHIFTER_MODE:w
| black_at_once: every colour black now (right after a shown frame, whose
| lines are all out: the rest of its frame and the next are black).
black_at_once:
    lea     no_colours(pc),a0
set_colours:
    lea     PALETTE:w,a1
    moveq   #7,d0
1:  move.l  (a0)+,(a1)+
    dbra    d0,1b
    rts

| at_next_blank: a1 = the change. Waits (interrupts on) for the video
| counter to be reloaded with the screen base, at the vertical blank, and
| makes the change there with interrupts off, lines before the picture
| starts. The counter holds the base from the reload to the first line: it
| is first seen away from it, so the change is made early in that stretch.
| Should the counter not move (no display), the change is made after two
| frames anyway.
at_next_blank:
    movem.l d2-d3,-(sp)
    move.l  HZ_200:w,d2
    addi.l  #BLANK_WAIT_TICKS,d2
    moveq   #0,d3                       | d3: the counter has been seen away from the base
1:  move.w  sr,-(sp)
    ori.w   #0x0700,sr
    bsr.s   counter_at_base
    bne.s   2f
    tst.w   d3
    bne.s   3f
    bra.s   4f
2:  moveq   #1,d3
4:  move.w  (sp)+,sr
    cmp.l   HZ_200:w,d2
    bhi.s   1b
    move.w  sr,-(sp)
    ori.w   #0x0700,sr
3:  jsr     (a1)
    move.w  (sp)+,sr
    movem.l (sp)+,d2-d3
    rts

| counter_at_base: Z when the video counter holds the screen base (the
| low byte 0: the show keeps it so).
counter_at_base:
    move.b  VIDEO_COUNT_HI:w,d0
    cmp.b   VIDEO_BASE_HI:w,d0
    bne.s   1f
    move.b  VIDEO_COUNT_MID:w,d0
    cmp.b   VIDEO_BASE_MID:w,d0
    bne.s   1f
    tst.b   VIDEO_COUNT_LO:w
1:  rts

no_colours:     .space  32

    .bss
    .even
desktop:        .space  4 + 2*16        | frequency, resolution, base; colours
