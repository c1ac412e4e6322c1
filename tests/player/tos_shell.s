| A stand-in for a command-line shell, for the tests: a TOS program that
| prints a few lines on the console, hides the cursor, runs TSLSHOW.TOS
| from the current folder with the command line below (a Pascal string,
| patched by the tests), and then waits for ever, so that what the console
| shows after the show stays on the screen. The system's time just before
| and just after the show goes to the emulator's console, off the screen.

    .include "tos_calls.inc"

    .equ    PEXEC,          0x4b
    .equ    CCONIN,         0x01
    .equ    TGETTIME,       0x2c

    .section .text.entry,"ax"
    movea.l 4(sp),a6                    | basepage
    lea     stack_top(pc),sp
    move.l  #0x1000,-(sp)               | a small block: the rest is for the show
    move.l  a6,-(sp)
    clr.w   -(sp)
    GEMDOS_CALL MSHRINK,12
    pea     banner(pc)
    GEMDOS_CALL CCONWS,6
    lea     before_text(pc),a5
    bsr.s   tell_time
    clr.l   -(sp)                       | the shell's environment
    pea     command_line(pc)
    pea     program(pc)
    clr.w   -(sp)                       | load and go
    GEMDOS_CALL PEXEC,16
    lea     after_text(pc),a5
    bsr.s   tell_time
1:  GEMDOS_CALL CCONIN,2
    bra.s   1b

| tell_time: a5 = a text with room for four hexadecimal digits at its end:
| the system's time (Tgettime) written there and the text reported.
tell_time:
    GEMDOS_CALL TGETTIME,2
    lea     reported_text(pc),a0
    move.l  a5,(a0)
    movea.l a5,a0
1:  tst.b   (a0)+
    bne.s   1b
    lea     -6(a0),a0                   | the four digits before the line end
    moveq   #3,d1
2:  rol.w   #4,d0
    moveq   #15,d2
    and.w   d0,d2
    move.b  hex_digits(pc,d2.w),(a0)+
    dbra    d1,2b
    pea     report(pc)
    XBIOS_CALL SUPEXEC,6
    rts
hex_digits:     .ascii  "0123456789abcdef"

| report: supervisor mode. The text reported_text points to, on the emulator's console.
report:
    move.l  reported_text(pc),-(sp)
    pea     nf_stderr(pc)
    moveq   #0,d0
    subq.l  #4,sp
    .word   0x7300                      | the feature's number
    addq.l  #8,sp
    tst.l   d0
    beq.s   1f
    move.l  d0,-(sp)
    subq.l  #4,sp
    .word   0x7301                      | the call
    addq.l  #8,sp
1:  addq.l  #4,sp
    rts

banner:         .ascii  "C:\\> REM the console before the show\r\n"
                .ascii  "C:\\> TSLSHOW.TOS\r\n"
                .byte   27, 'f', 0      | the cursor hidden: it blinks
before_text:    .asciz  "shell: time before the show xxxx\n"
after_text:     .asciz  "shell: time after the show xxxx\n"
nf_stderr:      .asciz  "NF_STDERR"
program:        .asciz  "TSLSHOW.TOS"
    .even
    .globl  command_line
command_line:   .byte   0
                .space  127
    .even
reported_text:      .long   0
stack:          .space  512
stack_top:
