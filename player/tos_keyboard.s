| The keyboard while TSLSHOW.TOS runs. During a picture the display reads
| the keyboard ACIA once a frame, while a moving mouse sends bytes faster
| than that, so mouse reporting is paused for the show. Between pictures
| interrupts are on and the system takes the keys into its own buffer,
| where gap_key finds them.

    .include "hardware.inc"
    .include "tos_calls.inc"

    .equ    IKBD_MOUSE_OFF, 0x12
    .equ    IKBD_MOUSE_RELATIVE, 0x08   | the system's own mouse mode
    .equ    ACIA_RECEIVED,  0           | status bits
    .equ    ACIA_SEND_EMPTY,1
    .equ    SEND_TRIES,     20000       | a byte leaves within a millisecond; never hang

    .text
    .globl  pause_mouse, resume_mouse, drain_keyboard, gap_key, is_show_key

| pause_mouse / resume_mouse: supervisor mode.
pause_mouse:
    moveq   #IKBD_MOUSE_OFF,d0
    bra.s   send_to_keyboard
resume_mouse:
    moveq   #IKBD_MOUSE_RELATIVE,d0

| send_to_keyboard: d0.b = a command byte for the keyboard processor.
send_to_keyboard:
    move.w  #SEND_TRIES-1,d1
1:  btst    #ACIA_SEND_EMPTY,ACIA_KEY_CTRL:w
    dbne    d1,1b
    move.b  d0,ACIA_KEY_DATA:w
    rts

| drain_keyboard: interrupts off. Reads whatever the ACIA holds, so that
| the show starts on a packet boundary. Returns d0.w = the first of those
| bytes that is a key going down that moves or ends a show (the mouse is
| paused, so the bytes are keys), else 0 (Z).
drain_keyboard:
    movem.l d2-d3,-(sp)
    moveq   #0,d3                       | the show key found
    moveq   #15,d2
1:  btst    #ACIA_RECEIVED,ACIA_KEY_CTRL:w
    beq.s   3f
    moveq   #0,d0
    move.b  ACIA_KEY_DATA:w,d0
    tst.w   d3
    bne.s   2f
    bsr.s   is_show_key                 | a key going up (bit 7) is none
    beq.s   2f
    move.w  d0,d3
2:  dbra    d2,1b
3:  move.w  d3,d0
    movem.l (sp)+,d2-d3
    rts

| gap_key: user mode, or supervisor mode with interrupts off. Returns d0.w = the scan code of the first key waiting
| in the system's buffer that moves or ends a show, the keys before it
| dropped; 0 (Z) when there is none. Keeps d3-d7/a3-a6.
gap_key:
    BIOS_CALL BCONSTAT,CONSOLE_DEVICE,4
    tst.w   d0
    beq.s   1f
    BIOS_CALL BCONIN,CONSOLE_DEVICE,4
    swap    d0                          | the scan code is in bits 16-23
    andi.w  #0xff,d0
    bsr.s   is_show_key
    beq.s   gap_key
    tst.w   d0
1:  rts

| is_show_key: d0.w = a scan code. Not Z for space, the arrows, Esc and Q.
is_show_key:
    lea     show_keys(pc),a0
1:  move.b  (a0)+,d1
    beq.s   2f
    cmp.b   d1,d0
    bne.s   1b
    moveq   #1,d1                       | not Z
2:  rts
show_keys:  .byte   KEY_SPACE, KEY_RIGHT, KEY_LEFT, KEY_ESC, KEY_Q, 0
    .even
