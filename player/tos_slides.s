| The pictures TSLSHOW shows, in order: the files named on its command
| line; else those SLIDES.INF lists, one a line, each with the seconds it
| is shown ("NAME.TSL 10"; none: until a key); else every *.TSL, *.SPU
| and *.SPC file of the folder in name order. CALIB.TSL, the calibration screen, is left out of
| a folder's pictures unless it is the only one.

    .include "tos_calls.inc"

    .equ    INF_BYTES,      4096        | more than a list of MAX_SLIDES ever takes
    .equ    MOST_SECONDS,   3600

    .text
    .globl  build_slide_list, is_calibration_name, read_text_file, slides, slide_count

| build_slide_list: a6 = basepage. Returns d0.w = the number of pictures,
| Z when there are none. Keeps d3-d7/a2-a6.
build_slide_list:
    movem.l d3-d7/a2-a5,-(sp)
    lea     slide_count(pc),a0
    clr.w   (a0)
    bsr.s   command_line_slides
    move.w  slide_count(pc),d0
    bne.s   1f
    bsr     listed_slides
    move.w  slide_count(pc),d0
    bne.s   1f
    bsr     folder_slides
    move.w  slide_count(pc),d0
1:  movem.l (sp)+,d3-d7/a2-a5
    tst.w   d0
    rts

| command_line_slides: every word of the command line (a6 = basepage).
command_line_slides:
    lea     BP_CMDLIN(a6),a2
    moveq   #0,d3
    move.b  (a2)+,d3                    | its length
    cmpi.w  #125,d3
    bls.s   1f
    moveq   #125,d3
1:  lea     0(a2,d3.w),a3               | a3: its end
2:  cmpa.l  a3,a2
    bhs.s   5f
    cmpi.b  #' ',(a2)
    bhi.s   3f
    addq.l  #1,a2                       | blanks between words
    bra.s   2b
3:  movea.l a2,a0
4:  addq.l  #1,a2
    cmpa.l  a3,a2
    bhs.s   6f
    cmpi.b  #' ',(a2)
    bhi.s   4b
6:  move.l  a2,d0
    sub.l   a0,d0
    moveq   #0,d1
    bsr.s   add_slide
    bra.s   2b
5:  rts

| add_slide: a0 = a name of d0.w characters (not ended by a 0), d1.w = its
| seconds. Names beyond the table's room, and their characters beyond
| SLIDE_NAME_CHARS, are left out. Keeps d3-d7/a2-a6.
add_slide:
    lea     slide_count(pc),a1
    cmpi.w  #MAX_SLIDES,(a1)
    bhs.s   3f
    tst.w   d0
    beq.s   3f
    cmpi.w  #SLIDE_NAME_CHARS,d0
    bls.s   1f
    move.w  #SLIDE_NAME_CHARS,d0
1:  move.w  (a1),d2
    addq.w  #1,(a1)
    lsl.w   #6,d2                       | SLIDE_BYTES a picture
    lea     slides(pc),a1
    adda.w  d2,a1
    move.w  d1,SLIDE_SECONDS(a1)
    subq.w  #1,d0
2:  move.b  (a0)+,(a1)+
    dbra    d0,2b
    clr.b   (a1)
3:  rts

| listed_slides: the pictures of SLIDES.INF, if there is one.
listed_slides:
    lea     inf_name(pc),a0
    lea     inf_text(pc),a1
    move.l  #INF_BYTES,d0
    bsr     read_text_file
    move.l  d0,d6
    ble.s   9f
    lea     inf_text(pc),a2
    lea     0(a2,d6.l),a3               | a3: the end of the text
1:  cmpa.l  a3,a2                       | blanks and line ends before a name
    bhs.s   9f
    cmpi.b  #' ',(a2)
    bhi.s   2f
    addq.l  #1,a2
    bra.s   1b
2:  movea.l a2,a4                       | a4: the name, d4: its length
3:  addq.l  #1,a2
    cmpa.l  a3,a2
    bhs.s   4f
    cmpi.b  #' ',(a2)
    bhi.s   3b
4:  move.l  a2,d4
    sub.l   a4,d4
    bsr.s   read_seconds                | d5: the seconds
5:  cmpa.l  a3,a2                       | the rest of the line
    bhs.s   6f
    cmpi.b  #10,(a2)+
    bne.s   5b
6:  movea.l a4,a0
    move.w  d4,d0
    move.w  d5,d1
    bsr     add_slide
    bra.s   1b
9:  rts

| read_seconds: a2 = after a name, a3 = the end of the text. Returns d5.w =
| the number that follows on the same line (at most MOST_SECONDS), or 0;
| a2 after it.
read_seconds:
    moveq   #0,d5
1:  cmpa.l  a3,a2
    bhs.s   4f
    cmpi.b  #' ',(a2)
    beq.s   2f
    cmpi.b  #9,(a2)
    bne.s   3f
2:  addq.l  #1,a2
    bra.s   1b
3:  cmpa.l  a3,a2
    bhs.s   4f
    moveq   #0,d0
    move.b  (a2),d0
    subi.b  #'0',d0
    cmpi.b  #9,d0
    bhi.s   4f
    addq.l  #1,a2
    mulu    #10,d5
    add.l   d0,d5
    cmpi.l  #MOST_SECONDS,d5
    bls.s   3b
    move.l  #MOST_SECONDS,d5
    bra.s   3b
4:  rts

| folder_slides: every *.TSL, *.SPU and *.SPC file of the folder, sorted by name.
folder_slides:
    moveq   #0,d5                       | d5: CALIB.TSL was seen
    pea     dta(pc)
    GEMDOS_CALL FSETDTA,6
    lea     pattern(pc),a0
    bsr.s   pattern_slides
    lea     spectrum_pattern(pc),a0
    bsr.s   pattern_slides
    lea     compressed_pattern(pc),a0
    bsr.s   pattern_slides
    move.w  slide_count(pc),d0
    bne     sort_slides
    tst.w   d5
    beq.s   5f
    lea     calibration_name(pc),a0
    bsr.s   name_length
    lea     calibration_name(pc),a0
    moveq   #0,d1
    bra     add_slide
5:  rts

| pattern_slides: a0 = a pattern. Every file it matches but the calibration
| screen (which sets d5) goes into the table.
pattern_slides:
    clr.w   -(sp)
    move.l  a0,-(sp)
    GEMDOS_CALL FSFIRST,8
1:  tst.l   d0
    bne.s   4f
    lea     dta+DTA_NAME(pc),a0
    bsr     is_calibration_name
    bne.s   2f
    moveq   #1,d5
    bra.s   3f
2:  lea     dta+DTA_NAME(pc),a0
    bsr.s   name_length
    lea     dta+DTA_NAME(pc),a0
    moveq   #0,d1
    bsr     add_slide
3:  GEMDOS_CALL FSNEXT,2
    bra.s   1b
4:  rts

| name_length: a0 = a name ended by a 0. Returns d0.w = its characters.
name_length:
    moveq   #-1,d0
1:  addq.w  #1,d0
    tst.b   (a0)+
    bne.s   1b
    rts

| is_calibration_name: a0 = a file name ended by a 0. Z when its last part
| is CALIB.TSL, in any case. Keeps a0.
is_calibration_name:
    movem.l a0-a2,-(sp)
    movea.l a0,a2                       | a2: where the last part starts
1:  move.b  (a0)+,d0
    beq.s   2f
    cmpi.b  #0x5c,d0                    | a backslash
    beq.s   3f
    cmpi.b  #':',d0
    bne.s   1b
3:  movea.l a0,a2
    bra.s   1b
2:  lea     calibration_name(pc),a1
4:  move.b  (a2)+,d0
    cmpi.b  #'a',d0
    blo.s   5f
    cmpi.b  #'z',d0
    bhi.s   5f
    subi.b  #'a'-'A',d0
5:  cmp.b   (a1)+,d0
    bne.s   6f
    tst.b   d0
    bne.s   4b
6:  movem.l (sp)+,a0-a2                 | the flags stay
    rts

| read_text_file: a0 = a file's name, a1 = a buffer of d0.l bytes. Reads
| the file's start into it. Returns d1.w = 0 when the file cannot be
| opened, else d1.w = 1 and d0.l = the bytes read (negative when reading
| failed). Keeps d2-d7/a2-a6.
read_text_file:
    movem.l d6-d7/a4,-(sp)
    movea.l a1,a4
    move.l  d0,d6
    clr.w   -(sp)
    move.l  a0,-(sp)
    GEMDOS_CALL FOPEN,8
    moveq   #0,d1
    tst.l   d0
    bmi.s   1f
    move.w  d0,d7
    move.l  a4,-(sp)
    move.l  d6,-(sp)
    move.w  d7,-(sp)
    GEMDOS_CALL FREAD,12
    move.l  d0,d6
    move.w  d7,-(sp)
    GEMDOS_CALL FCLOSE,4
    move.l  d6,d0
    moveq   #1,d1
1:  movem.l (sp)+,d6-d7/a4
    rts

| sort_slides: the table in name order (an insertion sort; 64 at most).
sort_slides:
    moveq   #1,d4                       | d4: the picture to place
1:  cmp.w   slide_count(pc),d4
    bhs.s   5f
    move.w  d4,d3                       | d3: where it is now
2:  tst.w   d3
    beq.s   4f
    move.w  d3,d0
    lsl.w   #6,d0
    lea     slides(pc),a1
    adda.w  d0,a1                       | a1: this one
    lea     -SLIDE_BYTES(a1),a0         | a0: the one before
    bsr.s   names_in_order
    bls.s   4f
    moveq   #SLIDE_BYTES/4-1,d0
3:  move.l  (a0),d1
    move.l  (a1),(a0)+
    move.l  d1,(a1)+
    dbra    d0,3b
    subq.w  #1,d3
    bra.s   2b
4:  addq.w  #1,d4
    bra.s   1b
5:  rts

| names_in_order: a0, a1 = names. Flags as for a0's name minus a1's, byte
| by byte: HI when a0's comes after a1's. Keeps a0/a1.
names_in_order:
    movem.l a0-a1,-(sp)
1:  move.b  (a0)+,d0
    move.b  (a1)+,d1
    cmp.b   d1,d0
    bne.s   2f
    tst.b   d0
    bne.s   1b
2:  movem.l (sp)+,a0-a1
    rts

pattern:            .asciz  "*.TSL"
spectrum_pattern:   .asciz  "*.SPU"
compressed_pattern: .asciz  "*.SPC"
inf_name:           .asciz  "SLIDES.INF"
calibration_name:   .asciz  "CALIB.TSL"
    .even

    .bss
    .even
slide_count:    .space  2
slides:         .space  MAX_SLIDES*SLIDE_BYTES
dta:            .space  DTA_BYTES
inf_text:       .space  INF_BYTES
    .even
