| TSLSHOW.TOS: shows a picture file on an ST or STE until a key is pressed.
| The file named on the command line is shown, or the first *.TSL file of
| the current folder. The code is position-independent, so the program file
| carries no relocations.

    .include "hardware.inc"
    .include "refusal_reasons.inc"

    .equ    GEMDOS,         1
    .equ    XBIOS,          14
    .equ    CCONWS,         0x09
    .equ    CNECIN,         0x08
    .equ    FSETDTA,        0x1a
    .equ    FOPEN,          0x3d
    .equ    FCLOSE,         0x3e
    .equ    FREAD,          0x3f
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
    .equ    HIGH_REZ,       2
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

    XBIOS_CALL GETREZ,2
    cmpi.w  #HIGH_REZ,d0
    beq     no_colour
    bsr     find_file_name
    beq     no_file
    bsr     read_file
    bne     fail                        | a0: the message
    lea     workspace(pc),a5
    movea.l file_address(pc),a0
    move.l  file_length(pc),d0
    bsr     decode_picture
    bne     refused
    pea     show_supervised(pc)
    XBIOS_CALL SUPEXEC,6
    clr.w   -(sp)
    GEMDOS_CALL PTERM,2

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
    rts

| show_supervised: runs in supervisor mode. Low resolution at 50 Hz while the
| picture is shown; resolution, screen, palette and frequency come back after.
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
    move.w  #LOW_REZ,-(sp)              | low resolution on the screen in use
    move.l  #-1,-(sp)
    move.l  #-1,-(sp)
    XBIOS_CALL SETSCREEN,12
    bset    #1,VIDEO_SYNC:w             | 50 Hz
    lea     workspace(pc),a0
    bsr     show_picture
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
    movem.l (sp)+,d2-d7/a2-a6
    rts

pattern:            .asciz  "*.TSL"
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
file_address:   .space  4
file_length:    .space  4
saved:          .space  4 + 2*16        | frequency, base, palette
saved_rez:      .space  2 + 4 + 4       | resolution, logical and physical screen
dta:            .space  44
name_buffer:    .space  128
    .even
stack:          .space  STACK_BYTES
stack_top:
