| TSLSHOW's messages on the system's console, whole at any width. A console
| may start with its line wrap off, and then the rest of a line longer than
| the screen overwrites its last column: wrap is turned on before the first
| message, and each message is broken at the spaces between its words to
| fit the screen (40 columns in low resolution, 80 in medium). The console's
| wrap goes back to how it was found when the program ends.

    .include "tos_calls.inc"

    .equ    LINE_A_INIT,    0xa000      | returns the console's variables in a0
    .equ    V_CEL_MX,       -44         | the console's last column (a word)
    .equ    V_STAT_0,       -6          | console flags (a byte)
    .equ    WRAP_FLAG,      3
    | A line holds one character less than the screen has columns: a full
    | line would wrap by itself, and its line end would add an empty one.
    .equ    MOST_WIDTH,     159
    .equ    SAFE_WIDTH,     39          | when the console's own figure makes no sense
    .equ    BUFFER_BYTES,   512
    .equ    FLUSH_AT,       BUFFER_BYTES-MOST_WIDTH-8

    .text
    .globl  say, console_as_found

| say: a0 = text, its lines ended by CR LF. Printed from where the last
| message left the cursor (a message may come in pieces). User mode; keeps
| d3-d7/a3-a6.
say:
    movem.l d3-d5/a3-a4,-(sp)
    movea.l a0,a3
    bsr     console_ready
    lea     line(pc),a4
    move.w  column(pc),d3
    move.w  width(pc),d5
next_piece:
    move.b  (a3),d0
    beq     said
    cmpi.b  #' ',d0
    bne.s   1f
    addq.l  #1,a3
    lea     space_pending(pc),a0
    st      (a0)
    bra.s   next_piece
1:  cmpi.b  #13,d0
    beq.s   2f
    cmpi.b  #10,d0
    bne.s   3f
    bsr     line_break
2:  addq.l  #1,a3
    bra.s   next_piece
3:  bsr.s   word_length                 | d4: the word's characters
    lea     space_pending(pc),a0
    tst.b   (a0)
    beq.s   5f
    sf      (a0)
    tst.w   d3
    beq.s   5f
    move.w  d3,d0
    add.w   d4,d0
    cmp.w   d5,d0
    blo.s   4f
    bsr.s   line_break                  | the word goes on the next line
    bra.s   5f
4:  move.b  #' ',(a4)+
    addq.w  #1,d3
5:  subq.w  #1,d4
6:  cmp.w   d5,d3                       | a word longer than a line is cut
    blo.s   7f
    bsr.s   line_break
7:  move.b  (a3)+,(a4)+
    addq.w  #1,d3
    dbra    d4,6b
    lea     line+FLUSH_AT(pc),a0
    cmpa.l  a0,a4
    blo     next_piece
    bsr.s   flush
    bra     next_piece
said:
    bsr.s   flush
    lea     column(pc),a0
    move.w  d3,(a0)
    movem.l (sp)+,d3-d5/a3-a4
    rts

| word_length: a3 = a word. Returns d4.w = its characters, up to a space,
| a line end or the end.
word_length:
    movea.l a3,a0
    moveq   #0,d4
1:  move.b  (a0)+,d0
    beq.s   2f
    cmpi.b  #' ',d0
    beq.s   2f
    cmpi.b  #13,d0
    beq.s   2f
    cmpi.b  #10,d0
    beq.s   2f
    addq.w  #1,d4
    bra.s   1b
2:  rts

line_break:
    move.b  #13,(a4)+
    move.b  #10,(a4)+
    moveq   #0,d3
    lea     space_pending(pc),a0
    sf      (a0)
    rts

| flush: what a4 has gathered since line, printed.
flush:
    clr.b   (a4)
    pea     line(pc)
    GEMDOS_CALL CCONWS,6
    lea     line(pc),a4
    rts

| console_ready: the first time, the screen's width and the console's wrap
| as found, and wrap on.
console_ready:
    lea     width(pc),a1
    tst.w   (a1)
    bne.s   2f
    .word   LINE_A_INIT
    lea     width(pc),a1
    move.w  V_CEL_MX(a0),d0
    beq.s   1f
    cmpi.w  #MOST_WIDTH,d0
    bls.s   3f
1:  moveq   #SAFE_WIDTH,d0
3:  move.w  d0,(a1)
    move.b  V_STAT_0(a0),d0
    lea     wrap_found_on(pc),a0
    btst    #WRAP_FLAG,d0
    sne     (a0)
    pea     wrap_on_text(pc)
    GEMDOS_CALL CCONWS,6
2:  rts

| console_as_found: the console's wrap as it was before the first message.
console_as_found:
    move.w  width(pc),d0
    beq.s   1f
    move.b  wrap_found_on(pc),d0
    bne.s   1f
    pea     wrap_off_text(pc)
    GEMDOS_CALL CCONWS,6
1:  rts

wrap_on_text:   .byte   27, 'v', 0
wrap_off_text:  .byte   27, 'w', 0
    .even

    .bss
    .even
width:          .space  2               | 0 until the first message
column:         .space  2
space_pending:  .space  1
wrap_found_on:  .space  1
line:           .space  BUFFER_BYTES
