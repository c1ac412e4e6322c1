| TSLSHOW.TOS: shows a picture file on an ST, STE or Mega STE until a key
| is pressed. The file named on the command line is shown, or the first
| *.TSL file of the current folder. The timing trim comes from TSLSHOW.INF
| in the current folder; a file named CALIB.TSL is shown as the calibration
| screen, where the arrow keys move the trim and Return keeps it there.
| The code is position-independent, so the program file carries no
| relocations.

    .include "hardware.inc"
    .include "refusal_reasons.inc"

    .equ    GEMDOS,         1
    .equ    XBIOS,          14
    .equ    CCONWS,         0x09
    .equ    CNECIN,         0x08
    .equ    FSETDTA,        0x1a
    .equ    FOPEN,          0x3d
    .equ    FCLOSE,         0x3e
    .equ    FCREATE,        0x3c
    .equ    FREAD,          0x3f
    .equ    FWRITE,         0x40
    .equ    FSEEK,          0x42
    .equ    MALLOC,         0x48
    .equ    MSHRINK,        0x4a
    .equ    PTERM,          0x4c
    .equ    FSFIRST,        0x4e
    .equ    PHYSBASE,       2
    .equ    LOGBASE,        3
    .equ    GETREZ,         4
    .equ    SETSCREEN,      5
    .equ    SUPEXEC,        38

    .equ    BP_TLEN,        12          | basepage: program section lengths
    .equ    BP_DLEN,        20
    .equ    BP_BLEN,        28
    .equ    BP_CMDLIN,      128
    .equ    DTA_NAME,       30
    .equ    STACK_BYTES,    2048
    .equ    LOW_REZ,        0
    .equ    MEDIUM_REZ,     1
    .equ    KEY_LEFT,       0x4b        | scan codes
    .equ    KEY_RIGHT,      0x4d
    .equ    KEY_RETURN,     0x1c
    .equ    KEY_ENTER,      0x72
    .equ    SETTINGS_BYTES, 32          | more than a settings file ever holds
    | Screens (with room to align them), scratch and palette streams, then
    | the file itself.
    .equ    BUFFER_BYTES,   2*SCREEN_BYTES+256 + SCREEN_BYTES + 2*2*STREAM_WORDS
    | A block from Malloc is seldom on a 256-byte boundary: the first screen
    | starts up to this much into it, and everything after it moves along.
    .equ    ALIGNMENT_SLACK, 255

    .macro  GEMDOS_CALL number, stack
    move.w  #\number,-(sp)
    trap    #GEMDOS
    lea     \stack(sp),sp
    .endm

    .macro  XBIOS_CALL number, stack
    move.w  #\number,-(sp)
    trap    #XBIOS
    lea     \stack(sp),sp
    .endm

    .text
    .globl  tos_start
tos_start:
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
    bsr     find_file_name
    beq     no_file
    bsr     note_calibration
    bsr     read_file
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
1:  clr.w   -(sp)
    GEMDOS_CALL PTERM,2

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
    lea     reasons(pc),a0
    subq.w  #1,d0
    add.w   d0,d0
    adda.w  0(a0,d0.w),a0
| fail: a0 = message. Printed on one line, then a key, then back with status 1.
fail:
    move.l  a0,-(sp)
    GEMDOS_CALL CCONWS,6
    GEMDOS_CALL CNECIN,2
    move.w  #1,-(sp)
    GEMDOS_CALL PTERM,2

| find_machine: supervisor mode; sets machine.
find_machine:
    bsr     machine_kind
    lea     machine(pc),a0
    move.w  d0,(a0)
    rts

| read_settings: the trim from TSLSHOW.INF ("TRIM=" and a number from -8
| to 8), or 0 without the file. Returns d0 = 0 (Z), else a0 = the message.
read_settings:
    clr.w   -(sp)
    pea     settings_name(pc)
    GEMDOS_CALL FOPEN,8
    tst.l   d0
    bmi.s   settings_done               | no settings: no trim
    move.w  d0,d7
    pea     settings_text(pc)
    move.l  #SETTINGS_BYTES,-(sp)
    move.w  d7,-(sp)
    GEMDOS_CALL FREAD,12
    move.l  d0,d6
    move.w  d7,-(sp)
    GEMDOS_CALL FCLOSE,4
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
| part is CALIB.TSL, in any case. Keeps a0.
note_calibration:
    movea.l a0,a1
    movea.l a0,a2                       | a2: where the last part starts
1:  move.b  (a1)+,d0
    beq.s   2f
    cmpi.b  #0x5c,d0                    | a backslash
    beq.s   3f
    cmpi.b  #':',d0
    bne.s   1b
3:  movea.l a1,a2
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
    lea     calibrating(pc),a1
    move.w  #1,(a1)
6:  rts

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
1:  pea     ste_levels_text(pc)
    GEMDOS_CALL CCONWS,6
    GEMDOS_CALL CNECIN,2
3:  rts

| uses_ste_levels: a0 = a palette stream. Not Z when a colour has the low
| bit an STE adds to each channel.
uses_ste_levels:
    move.w  #STREAM_WORDS-1,d1
1:  move.w  (a0)+,d0
    andi.w  #0x888,d0
    dbne    d1,1b
    rts

| find_file_name: the command line's first word, or the first *.TSL file.
| Returns a0 = the name, Z flag set when there is none.
find_file_name:
    lea     BP_CMDLIN(a6),a1
    moveq   #0,d1
    move.b  (a1)+,d1                    | length of the command line
    cmpi.w  #125,d1
    bls.s   1f
    moveq   #125,d1
1:  lea     name_buffer(pc),a0
    movea.l a0,a2
    bra.s   3f
2:  move.b  (a1)+,d0
    cmpi.b  #' ',d0
    bhi.s   4f
    cmpa.l  a0,a2                       | blanks before the name are skipped
    bne.s   5f
3:  dbra    d1,2b
    bra.s   5f
4:  move.b  d0,(a2)+
    bra.s   3b
5:  clr.b   (a2)
    cmpa.l  a0,a2
    bne.s   6f
    pea     dta(pc)
    GEMDOS_CALL FSETDTA,6
    clr.w   -(sp)
    pea     pattern(pc)
    GEMDOS_CALL FSFIRST,8
    tst.l   d0
    bne.s   7f
    lea     dta+DTA_NAME(pc),a0
6:  moveq   #1,d0
    rts
7:  moveq   #0,d0
    rts

| read_file: a0 = name. Takes memory for the buffers and the file and reads
| it. Returns d0 = 0 (Z) when done, else a0 = the message.
read_file:
    clr.w   -(sp)
    move.l  a0,-(sp)
    GEMDOS_CALL FOPEN,8
    tst.l   d0
    bmi     cannot_read
    move.w  d0,d7                       | handle
    move.w  #2,-(sp)                    | length: seek to the end and back
    move.w  d7,-(sp)
    clr.l   -(sp)
    GEMDOS_CALL FSEEK,10
    move.l  d0,d6
    bmi.s   read_failed
    clr.w   -(sp)
    move.w  d7,-(sp)
    clr.l   -(sp)
    GEMDOS_CALL FSEEK,10
    tst.l   d0
    bne.s   read_failed
    move.l  d6,d0
    addi.l  #BUFFER_BYTES+ALIGNMENT_SLACK,d0
    move.l  d0,-(sp)
    GEMDOS_CALL MALLOC,6
    tst.l   d0
    beq.s   no_memory
    bsr     place_buffers               | d0: the block
    move.l  d6,-(sp)
    move.l  file_address(pc),-(sp)
    move.l  d6,-(sp)
    move.w  d7,-(sp)
    GEMDOS_CALL FREAD,12
    cmp.l   (sp)+,d0
    bne.s   read_failed
    lea     file_length(pc),a0
    move.l  d6,(a0)
    bsr.s   close_file
    moveq   #0,d0
    rts
read_failed:
    bsr.s   close_file
cannot_read:
    lea     cannot_read_text(pc),a0
    moveq   #1,d0
    rts
no_memory:
    bsr.s   close_file
    lea     no_memory_text(pc),a0
    moveq   #1,d0
    rts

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
    addi.l  #SCREEN_BYTES+256,d0        | and the second one too
    clr.b   d0
    move.l  d0,WS_SCREEN1(a5)
    addi.l  #SCREEN_BYTES,d0
    move.l  d0,WS_SCRATCH(a5)
    addi.l  #SCREEN_BYTES,d0
    move.l  d0,WS_STREAM0(a5)
    addi.l  #2*STREAM_WORDS,d0
    move.l  d0,WS_STREAM1(a5)
    addi.l  #2*STREAM_WORDS,d0
    lea     file_address(pc),a0
    move.l  d0,(a0)
    move.w  #1,WS_KEY_EXITS(a5)
    clr.b   WS_PACKET_LEFT(a5)
    clr.w   WS_TRIM(a5)
    clr.l   WS_FRAMES(a5)
    rts

| show_supervised: runs in supervisor mode. Low resolution at 50 Hz while the
| picture is shown; resolution, screen, palette and frequency come back after,
| and so do the machine's speed, the mouse and the system's time.
show_supervised:
    movem.l d2-d7/a2-a6,-(sp)
    lea     saved(pc),a4
    move.b  VIDEO_SYNC:w,(a4)+
    move.b  VIDEO_BASE_HI:w,(a4)+
    move.b  VIDEO_BASE_MID:w,(a4)+
    addq.l  #1,a4
    lea     PALETTE:w,a0
    moveq   #15,d0
1:  move.w  (a0)+,(a4)+
    dbra    d0,1b
    XBIOS_CALL GETREZ,2
    move.w  d0,(a4)+
    XBIOS_CALL LOGBASE,2
    move.l  d0,(a4)+
    XBIOS_CALL PHYSBASE,2
    move.l  d0,(a4)+
    bsr     wait_floppy_deselected
    bsr     pause_mouse
    moveq   #3,d0                       | what the mouse still sends goes to the system
    bsr     wait_ticks
    move.w  #LOW_REZ,-(sp)              | low resolution on the screen in use
    move.l  #-1,-(sp)
    move.l  #-1,-(sp)
    XBIOS_CALL SETSCREEN,12
    bset    #1,VIDEO_SYNC:w             | 50 Hz
    move.w  machine(pc),d0
    bsr     prepare_machine
    move.w  sr,-(sp)
    ori.w   #0x0700,sr
    bsr     drain_keyboard
    bsr     show_until_done
    bsr     drop_held_tick
    move.w  (sp)+,sr
    bsr     resume_mouse
    lea     saved_rez(pc),a4
    move.w  (a4)+,-(sp)
    move.l  4(a4),-(sp)                 | physical screen
    move.l  (a4),-(sp)                  | logical screen
    XBIOS_CALL SETSCREEN,12
    lea     saved(pc),a4
    move.b  (a4)+,VIDEO_SYNC:w
    move.b  (a4)+,VIDEO_BASE_HI:w
    move.b  (a4)+,VIDEO_BASE_MID:w
    addq.l  #1,a4
    lea     PALETTE:w,a0
    moveq   #15,d0
2:  move.w  (a4)+,(a0)+
    dbra    d0,2b
    bsr     restore_machine
    lea     workspace(pc),a0            | the desktop is back: now the time
    move.l  WS_FRAMES(a0),d0
    bsr     replay_ticks
    movem.l (sp)+,d2-d7/a2-a6
    rts

| show_until_done: shows the picture until a key ends the show. On the
| calibration screen the arrow keys move the trim a step and the show goes
| on; Return (or Enter) ends it and keeps the trim.
show_until_done:
    lea     workspace(pc),a0
    bsr     show_picture                | d0.w: the key
    move.w  calibrating(pc),d1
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

pattern:            .asciz  "*.TSL"
settings_name:      .asciz  "TSLSHOW.INF"
calibration_name:   .asciz  "CALIB.TSL"
trim_key:           .asciz  "TRIM="
other_machine_text: .asciz  "TSLSHOW: error - needs an ST, STE or Mega STE (a TT, Falcon or later machine cannot time the display)\r\n"
bad_settings_text:  .asciz  "TSLSHOW: error - TSLSHOW.INF must read TRIM= and a number from -8 to 8\r\n"
cannot_save_text:   .asciz  "TSLSHOW: error - cannot write TSLSHOW.INF\r\n"
ste_levels_text:    .asciz  "TSLSHOW: an STE picture: this ST shows each colour one level coarser. Press a key.\r\n"
no_colour_text:     .asciz  "TSLSHOW: error - needs a colour monitor\r\n"
no_file_text:       .asciz  "TSLSHOW: error - no .TSL file named or found\r\n"
cannot_read_text:   .asciz  "TSLSHOW: error - cannot read the picture file\r\n"
no_memory_text:     .asciz  "TSLSHOW: error - not enough memory\r\n"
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
saved:          .space  4 + 2*16        | frequency, base, palette
saved_rez:      .space  2 + 4 + 4       | resolution, logical and physical screen
dta:            .space  44
name_buffer:    .space  128
    .even
stack:          .space  STACK_BYTES
stack_top:
