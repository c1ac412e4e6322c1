| The picture-file decoder of the machine: header, compressed (0, 1) and raw
| (2) storage, run-length sections, XOR deltas of the second field, and the
| two palettes of line 0 that the file leaves out (black). Every count is
| checked against the bytes the file holds and the room the buffers have
| before anything is written, so a damaged file is refused, never obeyed.
| The picture's size picks the display mode: 320 x 200, or the 416 x 274
| overscan picture, whose screen lines are 230 bytes apart and whose
| palettes go into the stream in the order its display routine reads them.

    .include "hardware.inc"

    .equ    HEADER_BYTES,   6
    .equ    HEADER_MAGIC,   0xc1
    .equ    FLAG_TWO_FIELDS,7           | bit numbers of the flags byte
    .equ    FLAG_FULL_PALETTE,1
    .equ    FLAG_FULL_BITMAP,0

| What each display mode needs of the decoder (a record in the table below).
    .equ    MR_BITMAP_BYTES, 0          | long: the picture's bitmap
    .equ    MR_STORED_WORDS, 4          | long: palette words the file holds a field
    .equ    MR_SKIPPED_WORDS, 8         | word: palette words left out before them
    .equ    MR_GROUPS,      10          | word: 16-pixel groups a line
    .equ    MR_LINES,       12          | word
    .equ    MR_LINE_GAP,    14          | word: screen bytes after each picture line
    .equ    MR_TOP,         16          | word: screen bytes before the first line
    .equ    MR_SCREEN_WORDS, 18         | long: the screen's words up to the last line
    .equ    MR_MODE,        22          | word: for WS_MODE
    .equ    MR_WIDTH,       24          | word
    .equ    MR_SIZE,        26

    .text
    .globl  decode_picture

| decode_picture: a0 = file, d0.l = its length, a5 = workspace whose buffer
| addresses are set. Returns d0.l = ERR_NONE or the reason for refusing,
| and sets WS_FIELDS and WS_MODE. Keeps d2-d7/a2-a6. Inside, a6 is the
| record of the picture's mode.
decode_picture:
    movem.l d2-d7/a2-a6,-(sp)
    lea     0(a0,d0.l),a4               | a4: end of the file
    moveq   #ERR_SHORT,d0
    move.l  a4,d1
    sub.l   a0,d1
    cmpi.l  #HEADER_BYTES,d1
    blo     decode_done
    cmpi.b  #'S',(a0)
    bne.s   1f
    cmpi.b  #'P',1(a0)
    beq     decode_spc
1:  bsr     spectrum_file
    beq     decode_spectrum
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

| spectrum_file: a0 = file, d1.l = its length. Z set for a Spectrum 512
| picture: a file of the uncompressed size that is not one of ours (whose
| sixth byte is the mark; a Spectrum picture's line 0 there is blank).
spectrum_file:
    cmpi.l  #SPU_FILE_BYTES,d1
    bne.s   1f
    cmpi.b  #HEADER_MAGIC,5(a0)
    beq.s   2f
    moveq   #0,d0                       | Z
1:  rts
2:  moveq   #1,d0                       | not Z
    rts

| decode_spectrum: a0 = file of SPU_FILE_BYTES. The screen as the file
| holds it but line 0 blank, and the palettes in the file's order, then
| one more black palette 0 (of a line 200) for the last line to read.
decode_spectrum:
    move.w  #1,WS_FIELDS(a5)
    move.w  #MODE_SPECTRUM,WS_MODE(a5)
    movea.l a0,a3
    movea.l WS_SCREEN0(a5),a1
    moveq   #LINE_BYTES/2-1,d1
1:  clr.w   (a1)+
    dbra    d1,1b
    lea     LINE_BYTES(a3),a3
    move.l  #SCREEN_BYTES-LINE_BYTES,d0
    bsr     copy_bytes
    movea.l WS_STREAM0(a5),a1
    move.l  #SPU_PALETTE_BYTES,d0
    bsr     copy_bytes
    moveq   #16-1,d1
2:  clr.w   (a1)+
    dbra    d1,2b
    moveq   #ERR_NONE,d0
    bra     decode_done

| decode_spc: a0 = file beginning "SP", d1.l = its length, a4 = its end.
| The runs must give the planes exactly and lie within the bitmap's
| length, the palettes within the file; then as decode_spectrum.
decode_spc:
    moveq   #ERR_DAMAGED,d0
    subi.l  #SPC_HEADER_BYTES,d1
    bcs     decode_done
    lea     4(a0),a3
    bsr     read_word
    swap    d0
    bsr     read_word                   | d0.l: the runs' length
    cmp.l   d1,d0
    bhi     spc_damaged
    lea     SPC_HEADER_BYTES(a0),a3
    lea     0(a3,d0.l),a2               | a2: the end of the runs, where the palettes start
    move.w  #1,WS_FIELDS(a5)
    move.w  #MODE_SPECTRUM,WS_MODE(a5)
    movea.l WS_SCREEN0(a5),a1
    moveq   #LINE_BYTES/2-1,d1
1:  clr.w   (a1)+                       | line 0 blank; a1: plane 0 of line 1
    dbra    d1,1b
    moveq   #0,d4                       | d4: the byte of the plane
    move.l  #4*SPC_PLANE_BYTES,d6       | d6: bytes still to come
spc_runs:
    tst.l   d6
    beq     spc_palettes
    cmpa.l  a2,a3
    bhs     spc_damaged                 | the runs end early
    move.b  (a3)+,d3
    ext.w   d3
    ext.l   d3
    bmi.s   2f
    addq.l  #1,d3                       | n + 1 bytes as they are
    cmp.l   d6,d3
    bhi     spc_damaged
    move.l  a2,d0
    sub.l   a3,d0
    cmp.l   d3,d0
    blo     spc_damaged
    sub.l   d3,d6
    subq.w  #1,d3
1:  move.b  (a3)+,d0
    bsr     put_plane_byte
    dbra    d3,1b
    bra     spc_runs
2:  neg.l   d3                          | one byte 2 - n times
    addq.l  #2,d3
    cmp.l   d6,d3
    bhi     spc_damaged
    cmpa.l  a2,a3
    bhs     spc_damaged
    sub.l   d3,d6
    move.b  (a3)+,d5
    subq.w  #1,d3
3:  move.b  d5,d0
    bsr     put_plane_byte
    dbra    d3,3b
    bra     spc_runs
spc_damaged:
    moveq   #ERR_DAMAGED,d0
    bra     decode_done

| spc_palettes: a2 = the palettes. Each in the stream's place, its colours
| not stored black; then the black palette 0 after the last line.
spc_palettes:
    movea.l a2,a3
    movea.l WS_STREAM0(a5),a1
    movea.l a1,a0
    move.w  #SPC_PALETTES*16+16-1,d1
1:  clr.w   (a0)+
    dbra    d1,1b
    move.w  #SPC_PALETTES-1,d3
2:  move.l  a4,d0
    sub.l   a3,d0
    cmpi.l  #2,d0
    blo     spc_damaged
    bsr     read_word
    move.w  d0,d2                       | the mask: bits 0 to 14
    moveq   #0,d4
3:  btst    d4,d2
    beq.s   4f
    move.l  a4,d0
    sub.l   a3,d0
    cmpi.l  #2,d0
    blo     spc_damaged
    bsr     read_word
    move.w  d4,d1
    add.w   d1,d1
    move.w  d0,0(a1,d1.w)
4:  addq.w  #1,d4
    cmpi.w  #15,d4
    blo.s   3b
    lea     32(a1),a1
    dbra    d3,2b
    moveq   #ERR_NONE,d0
    bra     decode_done

| put_plane_byte: d0.b = the next byte of the planes; a1 = the current
| plane's first word on line 1, d4 = the byte of that plane. Plane p's byte
| j goes to the screen at line 1 + (j / 2) x 8 + 2p + j mod 2.
put_plane_byte:
    move.w  d4,d1
    lsr.w   #1,d1
    lsl.w   #3,d1
    move.w  d4,d2
    andi.w  #1,d2
    add.w   d2,d1
    move.b  d0,0(a1,d1.w)
    addq.w  #1,d4
    cmpi.w  #SPC_PLANE_BYTES,d4
    blo.s   1f
    moveq   #0,d4
    addq.l  #2,a1                       | the next plane
1:  rts

| read_word: d0.w = the big-endian word at (a3)+, at any address.
read_word:
    move.b  (a3)+,d0
    lsl.w   #8,d0
    move.b  (a3)+,d0
    rts

| check_header: a0 = file. Sets d7 = flags, d6 = storage format, a6 = the
| mode record, WS_FIELDS and WS_MODE; returns d0 and the Z flag set when the
| picture can be shown.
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
2:  bsr.s   find_mode
    bne.s   header_done
    move.w  MR_MODE(a6),WS_MODE(a5)
    moveq   #ERR_STORAGE,d0
    cmpi.w  #3,d6
    bhs.s   header_done
    moveq   #ERR_NONE,d0
header_done:
    tst.l   d0
    rts

| find_mode: a0 = file. a6 = the record of the mode whose picture size the
| header gives, d0 = ERR_NONE and Z; else d0 = ERR_SIZE.
find_mode:
    lea     modes(pc),a6
    moveq   #MODE_COUNT-1,d1
1:  move.b  0(a0),d0
    lsl.w   #8,d0
    move.b  1(a0),d0
    cmp.w   MR_WIDTH(a6),d0
    bne.s   2f
    move.b  2(a0),d0
    lsl.w   #8,d0
    move.b  3(a0),d0
    cmp.w   MR_LINES(a6),d0
    bne.s   2f
    moveq   #ERR_NONE,d0
    rts
2:  lea     MR_SIZE(a6),a6
    dbra    d1,1b
    moveq   #ERR_SIZE,d0
    rts

    .equ    MODE_COUNT,     2
modes:
    .long   SCREEN_BYTES, STREAM_WORDS-SKIPPED_WORDS
    .word   SKIPPED_WORDS, SCREEN_WIDTH/16, SCREEN_LINES, 0, 0
    .long   SCREEN_BYTES/2
    .word   MODE_ST48, SCREEN_WIDTH
    .long   OS_BITMAP_BYTES, OS_STREAM_WORDS
    .word   0, OS_WIDTH/16, OS_LINES, OS_LINE_BYTES-OS_PICTURE_LINE_BYTES, OS_TOP_BYTES
    .long   (OS_SCREEN_BYTES+1)/2
    .word   MODE_OVERSCAN, OS_WIDTH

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
    move.w  MR_SKIPPED_WORDS(a6),d0
    bra.s   2f
1:  clr.w   (a0)+
2:  dbra    d0,1b
    rts

| clear_screen: a1 = screen. Zero up to its last line: the bytes beside and
| above the overscan picture show as colour 0.
clear_screen:
    movea.l a1,a0
    move.l  MR_SCREEN_WORDS(a6),d0
    bra.s   2f
1:  clr.w   (a0)+
2:  subq.l  #1,d0
    bcc.s   1b
    rts

| copy_raw_field: d5 = field, a3 = read position, a4 = file end.
copy_raw_field:
    moveq   #ERR_DAMAGED,d0
    move.l  a4,d1
    sub.l   a3,d1
    move.l  MR_STORED_WORDS(a6),d2
    add.l   d2,d2
    add.l   MR_BITMAP_BYTES(a6),d2
    cmp.l   d2,d1
    blo.s   1f
    bsr     field_buffers
    bsr.s   clear_screen
    bsr     screen_start
    move.w  MR_LINES(a6),d3
    subq.w  #1,d3
2:  move.w  MR_GROUPS(a6),d0
    ext.l   d0
    lsl.l   #3,d0
    bsr.s   copy_bytes                  | one line of the picture
    adda.w  MR_LINE_GAP(a6),a1
    dbra    d3,2b
    bsr     field_buffers
    bsr     palette_destination
    move.l  MR_STORED_WORDS(a6),d0
    add.l   d0,d0
    bsr.s   copy_bytes
    bsr     palette_arrival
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

| screen_start: a1 = screen. a1 = where its first picture line starts.
screen_start:
    adda.w  MR_TOP(a6),a1
    rts

| palette_destination: a2 = the field's palette stream. a1 = where the file's
| palettes go: behind the black ones it leaves out, or, for a stream in
| another order, the scratch buffer (its bitmap is on the screen by now).
palette_destination:
    cmpi.w  #MODE_OVERSCAN,MR_MODE(a6)
    bne.s   1f
    movea.l WS_SCRATCH(a5),a1
    rts
1:  bsr     clear_skipped
    movea.w MR_SKIPPED_WORDS(a6),a1
    adda.l  a1,a1
    adda.l  a2,a1
    rts

| palette_arrival: a2 = the field's palette stream, the file's palettes at
| palette_destination. Puts them in the order the display reads them.
palette_arrival:
    cmpi.w  #MODE_OVERSCAN,MR_MODE(a6)
    bne.s   3f
    movem.l d2-d3/a2-a3,-(sp)
    movea.l WS_SCRATCH(a5),a0
    movea.l a2,a1
    move.w  MR_LINES(a6),d2
    subq.w  #1,d2
1:  lea     overscan_order(pc),a3
    moveq   #LINE_WORDS/2-1,d3
2:  move.w  (a3)+,d0
    move.l  0(a0,d0.w),(a1)+
    dbra    d3,2b
    lea     2*LINE_WORDS(a0),a0
    dbra    d2,1b
    movem.l (sp)+,d2-d3/a2-a3
3:  rts

| The overscan display reads each line's palettes (0, 1 and 2 of 16 words,
| here as byte offsets of long words) as: palette 1 registers 0-5, palette 0,
| palette 1 registers 6-15, palette 2 registers 10-15, palette 2 registers 0-9.
overscan_order:
    .word   32,36,40
    .word   0,4,8,12,16,20,24,28
    .word   44,48,52,56,60
    .word   84,88,92
    .word   64,68,72,76,80

| decode_coded_field: d5 = field, a3 = read position, a4 = file end, d7 = flags.
decode_coded_field:
    move.l  MR_BITMAP_BYTES(a6),d0      | the bitmap, plane after plane
    moveq   #1,d2
    bsr     walk_section
    cmp.l   MR_BITMAP_BYTES(a6),d0
    bne     coded_damaged
    movea.l WS_SCRATCH(a5),a1
    bsr     expand_section
    bsr     field_buffers
    bsr     clear_screen
    bsr     interleave_planes
    tst.w   d5
    beq.s   1f
    btst    #FLAG_FULL_BITMAP,d7
    bne.s   1f
    bsr     field_buffers
    movea.l WS_SCREEN0(a5),a0           | restore the second bitmap from its delta
    move.l  MR_SCREEN_WORDS(a6),d0
    bsr     xor_words
1:  move.l  MR_STORED_WORDS(a6),d0      | the palettes: at most a whole stream
    moveq   #0,d1
    move.w  MR_SKIPPED_WORDS(a6),d1
    add.l   d1,d0
    moveq   #2,d2
    bsr     walk_section
    bmi.s   coded_damaged
    cmp.l   MR_STORED_WORDS(a6),d0
    bne.s   coded_layout
    bsr     field_buffers
    bsr     palette_destination
    bsr     expand_section
    bsr     palette_arrival
    tst.w   d5
    beq.s   2f
    btst    #FLAG_FULL_PALETTE,d7
    bne.s   2f
    movea.l WS_STREAM0(a5),a0           | both streams are in the same order
    movea.w MR_SKIPPED_WORDS(a6),a1
    adda.l  a1,a1
    adda.l  a1,a0
    adda.l  a2,a1
    move.l  MR_STORED_WORDS(a6),d0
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
| planes 1 to 3) to the screen at a1, four planes a group, line by line.
interleave_planes:
    movem.l d2-d3/a2-a4,-(sp)
    bsr     screen_start
    movea.l WS_SCRATCH(a5),a0
    move.l  MR_BITMAP_BYTES(a6),d0
    lsr.l   #2,d0                       | the bytes of one plane
    lea     0(a0,d0.l),a2
    lea     0(a2,d0.l),a3
    lea     0(a3,d0.l),a4
    move.w  MR_LINES(a6),d2
    subq.w  #1,d2
1:  move.w  MR_GROUPS(a6),d3
    subq.w  #1,d3
2:  move.w  (a0)+,(a1)+
    move.w  (a2)+,(a1)+
    move.w  (a3)+,(a1)+
    move.w  (a4)+,(a1)+
    dbra    d3,2b
    adda.w  MR_LINE_GAP(a6),a1
    dbra    d2,1b
    movem.l (sp)+,d2-d3/a2-a4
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
