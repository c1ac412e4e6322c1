| The picture-file decoder of the machine: header, compressed (0, 1) and raw
| (2) storage, run-length sections, XOR deltas of the second field, and the
| two palettes of line 0 that the file leaves out (black). Every count is
| checked against the bytes the file holds and the room the buffers have
| before anything is written, so a damaged file is refused, never obeyed.

    .include "hardware.inc"

    .equ    HEADER_BYTES,   6
    .equ    HEADER_MAGIC,   0xc1
    .equ    FLAG_TWO_FIELDS,7           | bit numbers of the flags byte
    .equ    FLAG_FULL_PALETTE,1
    .equ    FLAG_FULL_BITMAP,0
    .equ    STORED_WORDS,   STREAM_WORDS - SKIPPED_WORDS

    .text
    .globl  decode_picture

| decode_picture: a0 = file, d0.l = its length, a5 = workspace whose buffer
| addresses are set. Returns d0.l = ERR_NONE or the reason for refusing,
| and sets WS_FIELDS. Keeps d2-d7/a2-a6.
decode_picture:
    movem.l d2-d7/a2-a6,-(sp)
    lea     0(a0,d0.l),a4               | a4: end of the file
    moveq   #ERR_SHORT,d0
    move.l  a4,d1
    sub.l   a0,d1
    cmpi.l  #HEADER_BYTES,d1
    blo     decode_done
    bsr     check_header
    bne     decode_done
    lea     HEADER_BYTES(a0),a3         | a3: read position
    moveq   #0,d5                       | d5: field
decode_field:
    cmpi.b  #2,d6
    beq.s   1f
    bsr     decode_coded_field
    bra.s   2f
1:  bsr     copy_raw_field
2:  bne     decode_done
    addq.w  #1,d5
    cmp.w   WS_FIELDS(a5),d5
    blo.s   decode_field
    moveq   #ERR_NONE,d0
    cmpa.l  a4,a3
    beq.s   decode_done
    moveq   #ERR_DAMAGED,d0             | bytes after the last section
decode_done:
    movem.l (sp)+,d2-d7/a2-a6
    tst.l   d0
    rts

| check_header: a0 = file. Sets d7 = flags, d6 = storage format and
| WS_FIELDS; returns d0 and the Z flag set when the picture can be shown.
check_header:
    moveq   #ERR_HEADER,d0
    cmpi.b  #HEADER_MAGIC,5(a0)
    bne.s   header_done
    moveq   #0,d7
    move.b  4(a0),d7
    move.b  d7,d1
    andi.b  #0x60,d1
    bne.s   header_done
    move.w  d7,d6
    lsr.w   #2,d6
    andi.w  #7,d6
    cmpi.w  #4,d6
    bhi.s   header_done
    move.w  #1,WS_FIELDS(a5)
    btst    #FLAG_TWO_FIELDS,d7
    beq.s   1f
    move.w  #2,WS_FIELDS(a5)
    cmpi.w  #2,d6
    bne.s   2f
    move.b  d7,d1                       | raw sections are never deltas
    andi.b  #3,d1
    cmpi.b  #3,d1
    bne.s   header_done
    bra.s   2f
1:  move.b  d7,d1                       | no delta flags on one field
    andi.b  #3,d1
    bne.s   header_done
2:  moveq   #ERR_SIZE,d0
    cmpi.b  #SCREEN_WIDTH>>8,0(a0)
    bne.s   header_done
    cmpi.b  #SCREEN_WIDTH&0xff,1(a0)
    bne.s   header_done
    cmpi.b  #SCREEN_LINES>>8,2(a0)
    bne.s   header_done
    cmpi.b  #SCREEN_LINES&0xff,3(a0)
    bne.s   header_done
    moveq   #ERR_STORAGE,d0
    cmpi.w  #3,d6
    bhs.s   header_done
    moveq   #ERR_NONE,d0
header_done:
    tst.l   d0
    rts

| field_buffers: d5 = field. a1 = its screen, a2 = its palette stream.
field_buffers:
    move.w  d5,d0
    lsl.w   #2,d0
    movea.l WS_SCREEN0(a5,d0.w),a1
    movea.l WS_STREAM0(a5,d0.w),a2
    rts

| clear_skipped: a2 = palette stream. The palettes the file leaves out are black.
clear_skipped:
    movea.l a2,a0
    moveq   #SKIPPED_WORDS/2-1,d0
1:  clr.l   (a0)+
    dbra    d0,1b
    rts

| copy_raw_field: d5 = field, a3 = read position, a4 = file end.
copy_raw_field:
    moveq   #ERR_DAMAGED,d0
    move.l  a4,d1
    sub.l   a3,d1
    cmpi.l  #SCREEN_BYTES+2*STORED_WORDS,d1
    blo.s   1f
    bsr       field_buffers
    bsr       clear_skipped
    move.l  #SCREEN_BYTES,d0
    bsr       copy_bytes
    lea     2*SKIPPED_WORDS(a2),a1
    move.l  #2*STORED_WORDS,d0
    bsr       copy_bytes
    moveq   #ERR_NONE,d0
1:  tst.l   d0
    rts

| copy_bytes: d0.l bytes from (a3)+ to (a1)+; the file may sit at any address.
copy_bytes:
    subq.l  #1,d0
    bcs.s   2f
1:  move.b  (a3)+,(a1)+
    subq.l  #1,d0
    bcc.s   1b
2:  rts

| decode_coded_field: d5 = field, a3 = read position, a4 = file end, d7 = flags.
decode_coded_field:
    move.l  #SCREEN_BYTES,d0            | the bitmap, plane after plane
    moveq   #1,d2
    bsr     walk_section
    cmpi.l  #SCREEN_BYTES,d0
    bne.s   coded_damaged
    movea.l WS_SCRATCH(a5),a1
    bsr     expand_section
    bsr       field_buffers
    bsr     interleave_planes
    tst.w   d5
    beq.s   1f
    btst    #FLAG_FULL_BITMAP,d7
    bne.s   1f
    bsr       field_buffers
    movea.l WS_SCREEN0(a5),a0           | restore the second bitmap from its delta
    move.l  #SCREEN_BYTES/2,d0
    bsr     xor_words
1:  move.l  #STREAM_WORDS,d0            | the palettes
    moveq   #2,d2
    bsr     walk_section
    bmi.s   coded_damaged
    cmpi.l  #STORED_WORDS,d0
    bne.s   coded_layout
    bsr       field_buffers
    bsr     clear_skipped
    lea     2*SKIPPED_WORDS(a2),a1
    bsr     expand_section
    tst.w   d5
    beq.s   2f
    btst    #FLAG_FULL_PALETTE,d7
    bne.s   2f
    movea.l WS_STREAM0(a5),a0
    lea     2*SKIPPED_WORDS(a0),a0
    lea     2*SKIPPED_WORDS(a2),a1
    move.l  #STORED_WORDS,d0
    bsr     xor_words
2:  moveq   #ERR_NONE,d0
    rts
coded_layout:
    | A whole section of palettes that is not the 3 x 16 a line of this
    | display (another PCT made it); anything else is damage.
    andi.w  #15,d0
    bne.s   coded_damaged
    moveq   #ERR_LAYOUT,d0
    rts
coded_damaged:
    moveq   #ERR_DAMAGED,d0
    rts

| walk_section: a3 = section, a4 = file end, d2 = unit size (1 or 2),
| d0.l = most units accepted. Checks every code without writing anything.
| Returns d0.l = the units the section decodes to, or -1 (N flag) when it
| is cut short or holds more than d0 units.
walk_section:
    movem.l d3-d6/a3,-(sp)
    move.l  d0,d6                       | d6: limit
    moveq   #0,d4                       | d4: units so far
    bsr       bytes_left
    cmpi.l  #2,d1
    blo.s   walk_fail
    moveq   #0,d3
    move.b  (a3)+,d3
    lsl.w   #8,d3
    move.b  (a3)+,d3                    | d3: code count
walk_next:
    subq.l  #1,d3
    bcs.s   walk_end
    bsr       read_code                   | d0: count, d1: body bytes
    bmi.s   walk_fail
    add.l   d0,d4
    cmp.l   d6,d4
    bhi.s   walk_fail
    move.l  d1,d0
    bsr       bytes_left
    cmp.l   d0,d1
    blo.s   walk_fail
    adda.l  d0,a3
    bra.s   walk_next
walk_end:
    move.l  d4,d0
    movem.l (sp)+,d3-d6/a3
    tst.l   d0
    rts
walk_fail:
    moveq   #-1,d0
    movem.l (sp)+,d3-d6/a3
    tst.l   d0
    rts

| bytes_left: d1.l = bytes from a3 to the file end.
bytes_left:
    move.l  a4,d1
    sub.l   a3,d1
    rts

| read_code: a3 = a code, d2 = unit size. Moves a3 past the code's head and
| returns d0.l = its unit count and d1.l = the bytes of its body (the unit
| of a run, every unit of a literal block); d0 = -1 (N flag) when the head
| is cut.
read_code:
    bsr       bytes_left
    tst.l   d1
    beq.s   code_cut
    moveq   #0,d0
    move.b  (a3)+,d0
    cmpi.b  #1,d0
    bhi.s   short_code
    move.b  d0,-(sp)                    | 0: run, 1: literal block
    bsr       bytes_left
    cmpi.l  #2,d1
    blo.s   long_cut
    moveq   #0,d0
    move.b  (a3)+,d0
    lsl.w   #8,d0
    move.b  (a3)+,d0
    tst.b   (sp)+
    beq.s   run_body
    bra.s   literal_body
long_cut:
    addq.l  #2,sp
code_cut:
    moveq   #-1,d0
    rts
short_code:
    cmpi.b  #0x80,d0
    blo.s   run_body
    neg.w   d0
    addi.w  #256,d0
literal_body:
    move.l  d0,d1
    cmpi.w  #1,d2
    beq.s   1f
    add.l   d1,d1
1:  tst.l   d0
    rts
run_body:
    move.l  d2,d1
    tst.l   d0
    rts

| expand_section: a3 = a section walk_section accepted, a1 = where its units
| go, d2 = unit size. Leaves a3 behind the section. A body as long as its
| units is copied; a shorter one is a run of its one unit.
expand_section:
    movem.l d3-d6,-(sp)
    moveq   #0,d3
    move.b  (a3)+,d3
    lsl.w   #8,d3
    move.b  (a3)+,d3
expand_next:
    subq.l  #1,d3
    bcs.s   expand_end
    bsr       read_code
    move.l  d0,d4
    cmpi.w  #1,d2
    beq.s   1f
    add.l   d4,d4
1:  cmp.l   d4,d1
    beq.s   expand_copy
    move.b  (a3),d4                     | a run: its unit, count times
    move.b  -1(a3,d2.w),d6
    adda.l  d1,a3
    subq.l  #1,d0
    bcs.s   expand_next
2:  move.b  d4,(a1)+
    cmpi.w  #1,d2
    beq.s   3f
    move.b  d6,(a1)+
3:  subq.l  #1,d0
    bcc.s   2b
    bra.s   expand_next
expand_copy:
    subq.l  #1,d1
    bcs.s   expand_next
4:  move.b  (a3)+,(a1)+
    subq.l  #1,d1
    bcc.s   4b
    bra.s   expand_next
expand_end:
    movem.l (sp)+,d3-d6
    rts

| interleave_planes: from the scratch buffer (plane 0 of every group, then
| planes 1 to 3) to the screen at a1, four planes a group.
interleave_planes:
    movem.l a2-a4/a6,-(sp)
    movea.l WS_SCRATCH(a5),a0
    lea     SCREEN_BYTES/4(a0),a2
    lea     SCREEN_BYTES/4(a2),a3
    lea     SCREEN_BYTES/4(a3),a4
    move.w  #SCREEN_BYTES/8-1,d0
1:  move.w  (a0)+,(a1)+
    move.w  (a2)+,(a1)+
    move.w  (a3)+,(a1)+
    move.w  (a4)+,(a1)+
    dbra    d0,1b
    movem.l (sp)+,a2-a4/a6
    rts

| xor_words: d0.l words of (a1) ^= (a0), both even addresses.
xor_words:
    move.l  d2,-(sp)
    subq.l  #1,d0
1:  move.w  (a0)+,d2
    eor.w   d2,(a1)+
    subq.l  #1,d0
    bcc.s   1b
    move.l  (sp)+,d2
    rts
