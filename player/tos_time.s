| The system's time around a show that runs with interrupts off: the
| floppy drives deselected before it (the system deselects them only from
| an interrupt, once their motor stops), and the 200 Hz ticks the show
| held back replayed through the system's own tick handler afterwards, so
| that its counter and clock are right again.

    .include "hardware.inc"

    .equ    HZ_200,         0x4ba       | the system's 200 Hz counter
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

| replay_ticks: d0.l = frames shown with interrupts off, supervisor mode.
| The system's timer C handler runs once for each tick of those frames,
| with interrupts off as when the timer calls it.
replay_ticks:
    movem.l d2/a2,-(sp)
    move.w  sr,-(sp)
    ori.w   #0x0700,sr
    move.l  d0,d2
    lsl.l   #2,d2
    cmpi.l  #FRAMES_PER_EXTRA_TICK*0xffff,d0
    bhs.s   1f
    divu    #FRAMES_PER_EXTRA_TICK,d0
    andi.l  #0xffff,d0                  | the quotient
    add.l   d0,d2
1:  moveq   #0,d0
    move.b  MFP_VR:w,d0
    andi.b  #0xf0,d0
    addq.w  #TIMER_C_CHANNEL,d0
    lsl.w   #2,d0
    movea.w d0,a2
    movea.l (a2),a2                     | the handler
    bra.s   3f
2:  pea     3f(pc)                      | an interrupt's frame: return address, then status
    move.w  sr,-(sp)
    jmp     (a2)
3:  subq.l  #1,d2
    bcc.s   2b
    move.w  (sp)+,sr
    movem.l (sp)+,d2/a2
    rts
