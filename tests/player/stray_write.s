| Test-only routines with decode_picture's conventions that break the rules
| the emulated decoder is held to; d1 picks which: 0 writes past the
| screens, 1 writes into the file, 2 reads a word at an odd address, 3
| never returns, 4 returns refusing (a well-behaved routine).

    .text
start:
    move.l  a0,d2
    cmpi.b  #1,(a0)                     | the file's first byte picks the fault
    beq.s   into_file
    cmpi.b  #2,(a0)
    beq.s   odd_read
    cmpi.b  #3,(a0)
    beq.s   forever
    cmpi.b  #4,(a0)
    beq.s   refuse
    move.l  #0x12345678,0x00200000+0xf800 | just past screen 0's buffer
    rts
into_file:
    clr.b   (a0)
    rts
odd_read:
    move.w  1(a0),d0
    rts
forever:
    bra.s   forever
refuse:
    moveq   #2,d0
    rts
