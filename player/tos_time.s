| The system's time around a show that runs with interrupts off: the
| floppy drives deselected before it (the system deselects them only from
| an interrupt, once their motor stops), and the 200 Hz ticks the show
| held back given to the system afterwards, so that its counter and clock
| are right again.

    .include "hardware.inc"

    .equ    HZ_200,         0x4ba       | the system's 200 Hz counter
    .equ    ETV_TIMER,      0x400       | the 20 ms handoff the tick handler calls every fourth tick
    | The most milliseconds a handoff is told of at once: the clock's own
    | step (its seconds go in twos), so that a clock that takes one step a
    | call still keeps up.
    .equ    HANDOFF_MS,     2000
    .equ    HANDLER_TICKS,  4           | at least the last this many run through the tick handler
    .equ    FLOPPY_WAIT_TICKS, 800      | 4 seconds: a motor stops after about 2
    .equ    DRIVES_DESELECTED, 0x06     | port A bits: high = not selected
    | A PAL frame of 160256 cycles at 8.0107 MHz is 4.00107 ticks of 5 ms:
    | 4 a frame, and one more every 935 frames.
    .equ    FRAMES_PER_EXTRA_TICK, 935

    .text
    .globl  wait_ticks, wait_floppy_deselected, drop_held_tick, replay_ticks

| wait_ticks: d0.w = ticks; interrupts on.
wait_ticks:
    move.l  HZ_200:w,d1
    ext.l   d0
    add.l   d1,d0
1:  cmp.l   HZ_200:w,d0
    bhi.s   1b
    rts

| wait_floppy_deselected: supervisor mode, interrupts on. Returns once
| neither floppy drive is selected, deselecting them itself after 4 s.
wait_floppy_deselected:
    move.l  HZ_200:w,d2
    addi.l  #FLOPPY_WAIT_TICKS,d2
1:  bsr.s   read_port_a
    not.b   d0
    andi.b  #DRIVES_DESELECTED,d0
    beq.s   2f
    cmp.l   HZ_200:w,d2
    bhi.s   1b
    move.w  sr,-(sp)
    ori.w   #0x0700,sr
    move.b  #PSG_PORT_A,PSG_SELECT:w
    move.b  PSG_SELECT:w,d0
    ori.b   #DRIVES_DESELECTED,d0
    move.b  d0,PSG_WRITE:w
    move.w  (sp)+,sr
2:  rts

read_port_a:
    move.w  sr,-(sp)
    ori.w   #0x0700,sr                  | the interrupts use the sound chip too
    move.b  #PSG_PORT_A,PSG_SELECT:w
    move.b  PSG_SELECT:w,d0
    move.w  (sp)+,sr
    rts

| drop_held_tick: interrupts still off after the show. The tick the timer
| left pending is one of those the show held back, all of which are
| replayed afterwards.
drop_held_tick:
    move.b  #0xdf,MFP_IPRB:w            | 0 clears timer C's pending bit, 1 leaves the others
    rts

| replay_ticks: d0.l = frames shown with interrupts off; supervisor mode,
| interrupts on. All but the last few of their ticks are added to the
| counter at once and handed to the system's 20 ms handoff (where the
| system keeps its clock) as the milliseconds they took, at most
| HANDOFF_MS a call; the last few run through its tick handler itself.
| Interrupts are on between calls, so however long the show ran they are
| never off for longer than one call, and an hour's show takes 1800 calls.
replay_ticks:
    movem.l d2-d3/a2,-(sp)
    bsr.s   ticks_of_frames             | d2: the ticks
    moveq   #0,d3                       | d3: the ticks handed on at once
    cmpi.l  #2*HANDLER_TICKS,d2
    blo.s   2f
    move.l  d2,d3
    subq.l  #HANDLER_TICKS,d3
    andi.w  #0xfffc,d3                  | whole handoffs: the handler keeps its own count of four
    sub.l   d3,d2
    move.w  sr,-(sp)
    ori.w   #0x0700,sr
    add.l   d3,HZ_200:w
    move.w  (sp)+,sr
    move.l  d3,d0                       | the milliseconds: 5 a tick
    lsl.l   #2,d3
    add.l   d0,d3
    bra.s   2f
1:  move.l  #HANDOFF_MS,d0
    cmp.l   d0,d3
    bhs.s   3f
    move.l  d3,d0
3:  sub.l   d0,d3
    bsr.s   hand_on
2:  tst.l   d3
    bne.s   1b
    bsr.s   tick_handler
    movea.l d0,a2
    bra.s   5f
4:  bsr.s   run_tick_handler
5:  subq.l  #1,d2
    bcc.s   4b
    movem.l (sp)+,d2-d3/a2
    rts

| ticks_of_frames: d0.l = frames; returns d2.l = the ticks they took.
ticks_of_frames:
    move.l  d0,d2
    lsl.l   #2,d2
    cmpi.l  #FRAMES_PER_EXTRA_TICK*0xffff,d0
    bhs.s   1f
    divu    #FRAMES_PER_EXTRA_TICK,d0
    andi.l  #0xffff,d0                  | the quotient
    add.l   d0,d2
1:  rts

| hand_on: d0.w = milliseconds. One call of the 20 ms handoff, told that
| they have passed since the last, as the system's timer calls it
| (interrupts off, every register kept).
hand_on:
    move.w  sr,-(sp)
    ori.w   #0x0700,sr
    movem.l d0-d7/a0-a6,-(sp)
    move.w  d0,-(sp)
    movea.l ETV_TIMER:w,a0
    jsr     (a0)
    addq.l  #2,sp
    movem.l (sp)+,d0-d7/a0-a6
    move.w  (sp)+,sr
    rts

| tick_handler: returns d0.l = the system's timer C handler.
tick_handler:
    moveq   #0,d0
    move.b  MFP_VR:w,d0
    andi.b  #0xf0,d0
    addq.w  #TIMER_C_CHANNEL,d0
    lsl.w   #2,d0
    movea.w d0,a0
    move.l  (a0),d0
    rts

| run_tick_handler: a2 = the handler; called as the timer calls it, with an
| interrupt's frame and interrupts off.
run_tick_handler:
    move.w  sr,-(sp)
    ori.w   #0x0700,sr
    pea     1f(pc)                      | an interrupt's frame: return address, then status
    move.w  sr,-(sp)
    jmp     (a2)
1:  move.w  (sp)+,sr
    rts
