| TSLSHOW.TOS: shows picture files on an ST, STE or Mega STE. One picture
| is shown until a key is pressed. Several (see tos_slides.s for which)
| make a slideshow: space or the right arrow shows the next, the left
| arrow the one before (both go round), Esc or Q ends the show, and a
| picture with seconds of its own moves on by itself after them; between
| pictures the screen is black while the next is read, and those keys
| pressed then count too. A picture that cannot be shown is named on the
| screen for two seconds and skipped. The timing trim comes from
| TSLSHOW.INF in the current folder; a file named CALIB.TSL shown alone is
| the calibration screen, where the arrow keys move the trim and Return
| keeps it there. The code is position-independent, so the program file
| carries no relocations.

    .include "hardware.inc"
    .include "refusal_reasons.inc"
    .include "tos_calls.inc"

    .equ    STACK_BYTES,    2048
    .equ    MEDIUM_REZ,     1
    .equ    FRAMES_A_SECOND, 50
    .equ    READING_TICKS,  400         | 2 s to read why a picture is skipped
    .equ    SETTINGS_BYTES, 32          | more than a settings file ever holds
    | Screens (with room to align them), scratch and palette streams, then
    | the file itself.
    .equ    BUFFER_BYTES,   2*SCREEN_BUFFER_BYTES+256 + SCRATCH_BYTES + 2*STREAM_BUFFER_BYTES
    | A block from Malloc is seldom on a 256-byte boundary: the first screen
    | starts up to this much into it, and everything after it moves along.
    .equ    ALIGNMENT_SLACK, 255
    | Memory left to the system when the largest picture does not fit: it
    | may need some to open and read files.
    .equ    SYSTEM_RESERVE, 16384

    .section .text.entry,"ax"
    .globl  tos_start
tos_start:
    bra.w   tos_main

    .text
tos_main:
    movea.l 4(sp),a6                    | basepage
    lea     stack_top(pc),sp
    move.l  BP_TLEN(a6),d0              | give back what the program does not use
    add.l   BP_DLEN(a6),d0
    add.l   BP_BLEN(a6),d0
    addi.l  #256,d0
    move.l  d0,-(sp)
    move.l  a6,-(sp)
    clr.w   -(sp)
    GEMDOS_CALL MSHRINK,12

    pea     find_machine(pc)
    XBIOS_CALL SUPEXEC,6
    move.w  machine(pc),d0
    cmpi.w  #MACHINE_OTHER,d0
    beq     other_machine
    XBIOS_CALL GETREZ,2
    cmpi.w  #MEDIUM_REZ,d0              | monochrome, or a TT's own modes
    bhi     no_colour
    bsr     read_settings
    bne     fail
    bsr     build_slide_list
    beq     no_file
    bsr     measure_slides
    bsr     take_memory
    bne     fail
    move.w  slide_count(pc),d0
    cmpi.w  #1,d0
    bne     slideshow
    lea     slides(pc),a0
    bsr     note_calibration
    lea     slides(pc),a0
    bsr     load_file
    bne     fail                        | a0: the message
    lea     workspace(pc),a5
    move.w  trim(pc),WS_TRIM(a5)
    movea.l file_address(pc),a0
    move.l  file_length(pc),d0
    bsr     decode_picture
    bne     refused
    bsr     warn_of_ste_levels
    pea     show_supervised(pc)
    XBIOS_CALL SUPEXEC,6
    move.w  keep_trim(pc),d0
    beq.s   1f
    bsr     write_settings
    bne     fail
1:  moveq   #0,d0
    bra     quit

| slideshow: shows the pictures in turn until Esc or Q. d6: the picture,
| d5: the step (1 or -1), d4: pictures skipped in a row, a4: the picture's
| entry (the system's calls keep d3-d7/a3-a6). A key pressed while the
| screen is black acts before the next picture is shown: it is looked for
| before the picture is read, after, and once interrupts are off for the
| show.
slideshow:
    lea     in_slideshow(pc),a0
    move.w  #1,(a0)
    pea     begin_show(pc)
    XBIOS_CALL SUPEXEC,6
    moveq   #0,d6
    moveq   #1,d5
    moveq   #0,d4
show_next:
    bsr     gap_key
    bne.s   act_on_key
    move.w  d6,d0
    lsl.w   #6,d0                       | SLIDE_BYTES a picture
    lea     slides(pc),a4
    adda.w  d0,a4
    movea.l a4,a0
    bsr     load_file
    bne.s   skip_slide
    lea     workspace(pc),a5
    movea.l file_address(pc),a0
    move.l  file_length(pc),d0
    bsr     decode_picture
    bne.s   skip_refused
    moveq   #0,d4
    moveq   #0,d0
    move.w  SLIDE_SECONDS(a4),d0
    mulu    #FRAMES_A_SECOND,d0
    move.l  d0,WS_FRAME_LIMIT(a5)
    bsr     gap_key
    bne.s   act_on_key
    pea     show_slide(pc)
    XBIOS_CALL SUPEXEC,6                | d0: the key, 0 when the time ran out
| act_on_key: d0.w = a show key, or 0 to move on.
act_on_key:
    tst.w   d0
    beq.s   forward
    cmpi.b  #KEY_ESC,d0
    beq.s   end_slideshow
    cmpi.b  #KEY_Q,d0
    beq.s   end_slideshow
    cmpi.b  #KEY_LEFT,d0
    beq.s   backward
forward:
    moveq   #1,d5
    bra.s   step
backward:
    moveq   #-1,d5
step:
    add.w   d5,d6
    bpl.s   1f
    move.w  slide_count(pc),d6
    subq.w  #1,d6
1:  cmp.w   slide_count(pc),d6
    blo.s   show_next
    moveq   #0,d6
    bra.s   show_next
skip_refused:
    bsr     reason_text
skip_slide:
    bsr     tell_skipped                | d0: a key pressed meanwhile
    bne.s   act_on_key
    addq.w  #1,d4
    cmp.w   slide_count(pc),d4
    blo.s   step
    pea     end_show(pc)                | not one of them can be shown
    XBIOS_CALL SUPEXEC,6
    lea     none_shown_text(pc),a0
    bra     fail
end_slideshow:
    pea     end_show(pc)
    XBIOS_CALL SUPEXEC,6
    moveq   #0,d0
    bra     quit

other_machine:
    lea     other_machine_text(pc),a0
    bra.s   fail
no_colour:
    lea     no_colour_text(pc),a0
    bra.s   fail
no_file:
    lea     no_file_text(pc),a0
    bra.s   fail
refused:
    bsr.s   reason_text
| fail: a0 = message. Printed, then a key, then back with status 1.
fail:
    bsr     say
    GEMDOS_CALL CNECIN,2
    moveq   #1,d0
| quit: d0.w = the exit status. The console as it was found, and back.
quit:
    move.w  d0,-(sp)
    bsr     console_as_found
    GEMDOS_CALL PTERM,2

| reason_text: d0.w = a decoder's result. Returns a0 = its message.
reason_text:
    lea     reasons(pc),a0
    subq.w  #1,d0
    add.w   d0,d0
    adda.w  0(a0,d0.w),a0
    rts

| find_machine: supervisor mode; sets machine.
find_machine:
    bsr     machine_kind
    lea     machine(pc),a0
    move.w  d0,(a0)
    rts

| read_settings: the trim from TSLSHOW.INF ("TRIM=" and a number from -8
| to 8), or 0 without the file. Returns d0 = 0 (Z), else a0 = the message.
read_settings:
    lea     settings_name(pc),a0
    lea     settings_text(pc),a1
    moveq   #SETTINGS_BYTES,d0
    bsr     read_text_file
    tst.w   d1
    beq.s   settings_done               | no settings: no trim
    move.l  d0,d6
    lea     settings_text(pc),a0
    tst.l   d6
    bmi.s   bad_settings
    cmpi.l  #SETTINGS_BYTES,d6
    bhs.s   bad_settings
    clr.b   0(a0,d6.l)
    bsr.s   parse_trim
    bne.s   bad_settings
    lea     trim(pc),a0
    move.w  d0,(a0)
settings_done:
    moveq   #0,d0
    rts
bad_settings:
    lea     bad_settings_text(pc),a0
    moveq   #1,d0
    rts

| parse_trim: a0 = the text. Returns d0.w = the trim and Z, or not Z.
parse_trim:
    lea     trim_key(pc),a1
1:  move.b  (a1)+,d1
    beq.s   2f
    cmp.b   (a0)+,d1
    beq.s   1b
    rts                                 | not Z: another key
2:  moveq   #0,d2                       | d2: negative
    cmpi.b  #'+',(a0)
    beq.s   3f
    cmpi.b  #'-',(a0)
    bne.s   4f
    moveq   #1,d2
3:  addq.l  #1,a0
4:  moveq   #0,d0
    moveq   #0,d1
    move.b  (a0)+,d1
    subi.b  #'0',d1
    cmpi.b  #MAX_TRIM,d1                | one digit, 0 to 8
    bhi.s   6f
    move.w  d1,d0
    move.b  (a0),d1                     | then the end, or the end of the line
    beq.s   5f
    cmpi.b  #13,d1
    beq.s   5f
    cmpi.b  #10,d1
    bne.s   6f
5:  tst.w   d2
    beq.s   7f
    neg.w   d0
7:  cmp.w   d0,d0                       | Z
    rts
6:  moveq   #1,d1                       | not Z
    rts

| write_settings: TSLSHOW.INF with the trim. Returns d0 = 0 (Z), else a0 =
| the message.
write_settings:
    lea     settings_text(pc),a1
    lea     trim_key(pc),a0
1:  move.b  (a0)+,(a1)+
    bne.s   1b
    subq.l  #1,a1
    move.w  trim(pc),d0
    bpl.s   2f
    move.b  #'-',(a1)+
    neg.w   d0
2:  addi.b  #'0',d0
    move.b  d0,(a1)+
    move.b  #13,(a1)+
    move.b  #10,(a1)+
    lea     settings_text(pc),a0
    suba.l  a0,a1
    move.l  a1,d6                       | the length
    clr.w   -(sp)
    pea     settings_name(pc)
    GEMDOS_CALL FCREATE,8
    tst.l   d0
    bmi.s   3f
    move.w  d0,d7
    pea     settings_text(pc)
    move.l  d6,-(sp)
    move.w  d7,-(sp)
    GEMDOS_CALL FWRITE,12
    move.l  d0,d5
    move.w  d7,-(sp)
    GEMDOS_CALL FCLOSE,4
    cmp.l   d5,d6
    bne.s   3f
    tst.l   d0
    bne.s   3f
    rts
3:  lea     cannot_save_text(pc),a0
    moveq   #1,d0
    rts

| note_calibration: a0 = the file's name. Sets calibrating when its last
| part is CALIB.TSL, in any case.
note_calibration:
    bsr     is_calibration_name
    bne.s   1f
    lea     calibrating(pc),a1
    move.w  #1,(a1)
1:  rts

| warn_of_ste_levels: on an ST, a picture that uses the STE's finer levels
| is shown only after the user is told that each colour loses its finest
| level, and has pressed a key.
warn_of_ste_levels:
    move.w  machine(pc),d0
    bne.s   3f
    lea     workspace(pc),a5
    move.w  WS_FIELDS(a5),d2
    movea.l WS_STREAM0(a5),a0
    bsr.s   uses_ste_levels
    bne.s   1f
    cmpi.w  #2,d2
    bne.s   3f
    movea.l WS_STREAM1(a5),a0
    bsr.s   uses_ste_levels
    beq.s   3f
1:  lea     ste_levels_text(pc),a0
    bsr     say
    GEMDOS_CALL CNECIN,2
3:  rts

| uses_ste_levels: a0 = a palette stream, a5 = workspace. Not Z when a
| colour has the low bit an STE adds to each channel.
uses_ste_levels:
    move.w  #STREAM_WORDS-1,d1
    cmpi.w  #MODE_OVERSCAN,WS_MODE(a5)
    bne.s   1f
    move.w  #OS_STREAM_WORDS-1,d1
1:  move.w  (a0)+,d0
    andi.w  #0x888,d0
    dbne    d1,1b
    rts

| measure_slides: the length of the longest picture file into largest
| (files that cannot be opened count as empty). Keeps d3-d7/a3-a6.
measure_slides:
    movem.l d3-d7/a3-a6,-(sp)
    lea     slides(pc),a4
    move.w  slide_count(pc),d5
    moveq   #0,d4                       | d4: the longest so far
    bra.s   3f
1:  clr.w   -(sp)
    move.l  a4,-(sp)
    GEMDOS_CALL FOPEN,8
    tst.l   d0
    bmi.s   2f
    move.w  d0,d7
    bsr     file_length_of
    tst.l   d0
    bmi.s   4f
    cmp.l   d4,d0
    bls.s   4f
    move.l  d0,d4
4:  bsr     close_file
2:  lea     SLIDE_BYTES(a4),a4
3:  dbra    d5,1b
    lea     largest(pc),a0
    move.l  d4,(a0)
    movem.l (sp)+,d3-d7/a3-a6
    rts

| file_length_of: d7 = an open file's handle. Returns d0.l = its length
| (negative on failure), the file positioned at its start.
file_length_of:
    move.w  #2,-(sp)                    | seek to the end and back
    move.w  d7,-(sp)
    clr.l   -(sp)
    GEMDOS_CALL FSEEK,10
    move.l  d0,-(sp)
    bmi.s   1f
    clr.w   -(sp)
    move.w  d7,-(sp)
    clr.l   -(sp)
    GEMDOS_CALL FSEEK,10
    tst.l   d0
    beq.s   1f
    moveq   #-1,d0
    move.l  d0,(sp)
1:  move.l  (sp)+,d0
    rts

| take_memory: one block for the buffers and the longest file; when the
| machine has less free, as much as it has (keeping some for the system),
| and a picture longer than what is left for its file is skipped. Returns
| d0 = 0 (Z) when done, else a0 = the message.
take_memory:
    move.l  #-1,-(sp)                   | the largest free block
    GEMDOS_CALL MALLOC,6
    move.l  largest(pc),d1
    addi.l  #BUFFER_BYTES+ALIGNMENT_SLACK,d1
    cmp.l   d0,d1
    bls.s   1f
    subi.l  #SYSTEM_RESERVE,d0
    move.l  d0,d1
    subi.l  #BUFFER_BYTES+ALIGNMENT_SLACK,d0
    bls.s   2f                          | not even the buffers
    lea     largest(pc),a0
    move.l  d0,(a0)
1:  move.l  d1,-(sp)
    GEMDOS_CALL MALLOC,6
    tst.l   d0
    beq.s   2f
    bsr     place_buffers
    moveq   #0,d0
    rts
2:  lea     no_memory_text(pc),a0
    moveq   #1,d0
    rts

| load_file: a0 = a name. Reads the file into the file buffer. Returns
| d0 = 0 (Z) when done, else a0 = the message. Keeps d3-d7/a3-a6.
load_file:
    movem.l d3-d7/a3-a6,-(sp)
    clr.w   -(sp)
    move.l  a0,-(sp)
    GEMDOS_CALL FOPEN,8
    tst.l   d0
    bmi.s   2f
    move.w  d0,d7                       | handle
    bsr     file_length_of
    move.l  d0,d6
    bmi.s   1f
    cmp.l   largest(pc),d6              | more than the memory holds, or grown since it was measured
    bhi.s   4f
    move.l  d6,-(sp)
    move.l  file_address(pc),-(sp)
    move.l  d6,-(sp)
    move.w  d7,-(sp)
    GEMDOS_CALL FREAD,12
    cmp.l   (sp)+,d0
    bne.s   1f
    lea     file_length(pc),a0
    move.l  d6,(a0)
    bsr.s   close_file
    moveq   #0,d0
    bra.s   3f
1:  bsr.s   close_file
2:  lea     cannot_read_text(pc),a0
    moveq   #1,d0
3:  movem.l (sp)+,d3-d7/a3-a6
    rts
4:  bsr.s   close_file
    lea     too_large_text(pc),a0
    moveq   #1,d0
    bra.s   3b

close_file:
    move.w  d7,-(sp)
    GEMDOS_CALL FCLOSE,4
    rts

| place_buffers: d0 = a block of BUFFER_BYTES + the file; fills the workspace.
place_buffers:
    lea     workspace(pc),a5
    addi.l  #255,d0                     | screens start on a 256-byte boundary
    clr.b   d0
    move.l  d0,WS_SCREEN0(a5)
    addi.l  #SCREEN_BUFFER_BYTES+256,d0 | and the second one too
    clr.b   d0
    move.l  d0,WS_SCREEN1(a5)
    addi.l  #SCREEN_BUFFER_BYTES,d0
    move.l  d0,WS_SCRATCH(a5)
    addi.l  #SCRATCH_BYTES,d0
    move.l  d0,WS_STREAM0(a5)
    addi.l  #STREAM_BUFFER_BYTES,d0
    move.l  d0,WS_STREAM1(a5)
    addi.l  #STREAM_BUFFER_BYTES,d0
    lea     file_address(pc),a0
    move.l  d0,(a0)
    move.w  #1,WS_KEY_EXITS(a5)
    clr.b   WS_PACKET_LEFT(a5)
    clr.w   WS_TRIM(a5)
    clr.l   WS_FRAMES(a5)
    clr.l   WS_FRAME_LIMIT(a5)
    rts

| show_supervised: runs in supervisor mode. Low resolution at 50 Hz while the
| picture is shown; the desktop's view, the machine's speed, the mouse and
| the system's time come back after.
show_supervised:
    movem.l d2-d7/a2-a6,-(sp)
    bsr.s   enter_show_state
    bsr     show_with_interrupts_off
    bsr     leave_show_state
    lea     workspace(pc),a0            | the desktop is back: now the time
    move.l  WS_FRAMES(a0),d0
    bsr     replay_ticks
    movem.l (sp)+,d2-d7/a2-a6
    rts

| begin_show, show_slide, end_show: a slideshow's show_supervised in parts,
| all in supervisor mode. Between pictures the screen is black.
begin_show:
    movem.l d2-d7/a2-a6,-(sp)
    bsr.s   enter_show_state
    movem.l (sp)+,d2-d7/a2-a6
    rts

| show_slide: returns d0.w = the key that ended the show, or 0 when its
| time ran out. The floppy drive is deselected first (reading the picture
| started its motor); the screen is black from the frame after the last,
| and then the held-back ticks are given back.
show_slide:
    movem.l d2-d7/a2-a6,-(sp)
    bsr     wait_floppy_deselected
    bsr.s   show_with_interrupts_off
    move.w  d0,d7
    lea     workspace(pc),a5
    move.l  WS_FRAMES(a5),d0
    clr.l   WS_FRAMES(a5)
    bsr     replay_ticks
    move.w  d7,d0
    movem.l (sp)+,d2-d7/a2-a6
    rts

end_show:
    movem.l d2-d7/a2-a6,-(sp)
    bsr.s   leave_show_state
    movem.l (sp)+,d2-d7/a2-a6
    rts

| enter_show_state: the desktop's view kept, the drives quiet, the mouse
| paused, the machine at the display's speed, and the screen black in low
| resolution at 50 Hz.
enter_show_state:
    bsr     save_desktop
    bsr     wait_floppy_deselected
    bsr     pause_mouse
    moveq   #3,d0                       | what the mouse still sends goes to the system
    bsr     wait_ticks
    move.w  machine(pc),d0
    bsr     prepare_machine
    bra     show_view

| show_with_interrupts_off: the show itself; returns d0.w as show_until_done.
| The screen is black from the end of the last frame shown. A key taken by
| key_before_the_show ends it before the first frame.
show_with_interrupts_off:
    move.w  sr,-(sp)
    ori.w   #0x0700,sr
    bsr.s   key_before_the_show
    bne.s   1f
    bsr.s   show_until_done
1:  move.w  d0,-(sp)
    bsr     black_at_once
    bsr     drop_held_tick
    move.w  (sp)+,d0
    move.w  (sp)+,sr
    rts

| key_before_the_show: interrupts off. Empties the keyboard's ACIA, so that
| the show starts on a packet boundary. In a slideshow returns d0.w = a key
| that moves or ends it pressed before the first frame: while interrupts
| were on (the floppy wait) such a key went to the system's buffer, and one
| pressed since is still in the ACIA. Else 0 (Z).
key_before_the_show:
    move.w  in_slideshow(pc),d0
    bne.s   1f
    bsr     drain_keyboard
    moveq   #0,d0
    rts
1:  bsr     gap_key                     | the system's buffer, as in the gap
    move.w  d0,-(sp)
    bsr     drain_keyboard              | d0.w: a show key the ACIA held
    move.w  (sp)+,d1
    beq.s   2f
    move.w  d1,d0                       | the buffer's key was pressed first
2:  tst.w   d0
    rts

| leave_show_state: the mouse, the desktop's view and the machine's speed
| back.
leave_show_state:
    bsr     resume_mouse
    bsr     desktop_view
    bra     restore_machine

| show_until_done: shows the picture until a key ends the show: in a
| slideshow one that moves or ends it (others are not heeded), else any.
| On the calibration screen the arrow keys move the trim a step and the
| show goes on; Return (or Enter) ends it and keeps the trim.
show_until_done:
    lea     workspace(pc),a0
    bsr     show_picture                | d0.w: the key
    move.w  in_slideshow(pc),d1
    beq.s   5f
    tst.w   d0                          | the time ran out
    beq.s   3f
    bsr     is_show_key
    beq.s   show_until_done
    rts
5:  move.w  calibrating(pc),d1
    beq.s   3f
    lea     workspace+WS_TRIM(pc),a0
    cmpi.b  #KEY_LEFT,d0
    bne.s   1f
    cmpi.w  #-MAX_TRIM,(a0)
    beq.s   show_until_done
    subq.w  #1,(a0)
    bra.s   show_until_done
1:  cmpi.b  #KEY_RIGHT,d0
    bne.s   2f
    cmpi.w  #MAX_TRIM,(a0)
    beq.s   show_until_done
    addq.w  #1,(a0)
    bra.s   show_until_done
2:  cmpi.b  #KEY_RETURN,d0
    beq.s   4f
    cmpi.b  #KEY_ENTER,d0
    bne.s   3f
4:  lea     keep_trim(pc),a1
    move.w  #1,(a1)
    lea     trim(pc),a1
    move.w  (a0),(a1)
3:  rts

| pause_for_reading: supervisor mode, interrupts on.
pause_for_reading:
    move.w  #READING_TICKS,d0
    bra     wait_ticks

| tell_skipped: a0 = why the picture of entry a4 is skipped. Shown on the
| desktop's screen for a while, then the screen is black again. Returns
| d0.w = a key that moves or ends the show pressed meanwhile, else 0 (Z).
| Keeps d3-d7/a3-a6.
tell_skipped:
    move.l  a0,-(sp)
    pea     desktop_view(pc)
    XBIOS_CALL SUPEXEC,6
    lea     skipping_text(pc),a0
    bsr     say
    movea.l a4,a0
    bsr     say
    lea     line_end_text(pc),a0
    bsr     say
    movea.l (sp)+,a0
    bsr     say
    pea     pause_for_reading(pc)
    XBIOS_CALL SUPEXEC,6
    pea     show_view(pc)
    XBIOS_CALL SUPEXEC,6
    bra     gap_key

settings_name:      .asciz  "TSLSHOW.INF"
skipping_text:      .asciz  "TSLSHOW: skipping "
line_end_text:      .asciz  "\r\n"
none_shown_text:    .asciz  "TSLSHOW: error - not one of the pictures can be shown\r\n"
trim_key:           .asciz  "TRIM="
other_machine_text: .asciz  "TSLSHOW: error - needs an ST, STE or Mega STE (a TT, Falcon or later machine cannot time the display)\r\n"
bad_settings_text:  .asciz  "TSLSHOW: error - TSLSHOW.INF must read TRIM= and a number from -8 to 8\r\n"
cannot_save_text:   .asciz  "TSLSHOW: error - cannot write TSLSHOW.INF\r\n"
ste_levels_text:    .asciz  "TSLSHOW: an STE picture: this ST shows each colour one level coarser. Press a key.\r\n"
no_colour_text:     .asciz  "TSLSHOW: error - needs a colour monitor\r\n"
no_file_text:       .asciz  "TSLSHOW: error - no .TSL file named or found\r\n"
cannot_read_text:   .asciz  "TSLSHOW: error - cannot read the picture file\r\n"
no_memory_text:     .asciz  "TSLSHOW: error - not enough memory\r\n"
too_large_text:     .asciz  "TSLSHOW: error - not enough memory for this picture\r\n"
    REFUSAL_REASONS "TSLSHOW: ", 1
    .even

    .bss
    .even
workspace:      .space  WS_SIZE
    .even
machine:        .space  2
trim:           .space  2
calibrating:    .space  2
keep_trim:      .space  2
settings_text:  .space  SETTINGS_BYTES
file_address:   .space  4
file_length:    .space  4
in_slideshow:   .space  2
largest:        .space  4                   | the longest file the memory holds
    .even
stack:          .space  STACK_BYTES
stack_top:
