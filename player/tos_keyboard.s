| The keyboard processor while TSLSHOW.TOS shows a picture: the display
| reads the keyboard ACIA once a frame, while a moving mouse sends bytes
| faster than that, so mouse reporting is paused for the show.

    .include "hardware.inc"

    .equ    IKBD_MOUSE_OFF, 0x12
    .equ    IKBD_MOUSE_RELATIVE, 0x08   | the system's own mouse mode
    .equ    ACIA_RECEIVED,  0           | status bits
    .equ    ACIA_SEND_EMPTY,1
    .equ    SEND_TRIES,     20000       | a byte leaves within a millisecond; never hang

    .text
    .globl  pause_mouse, resume_mouse, drain_keyboard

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
| the show starts on a packet boundary.
drain_keyboard:
    moveq   #15,d1
1:  btst    #ACIA_RECEIVED,ACIA_KEY_CTRL:w
    beq.s   2f
    move.b  ACIA_KEY_DATA:w,d0
    dbra    d1,1b
2:  rts
