| A stand-in for a command-line shell, for the tests: a TOS program that
| prints a few lines on the console, hides the cursor, runs TSLSHOW.TOS
| from the current folder with the command line below (a Pascal string,
| patched by the tests), and then waits for ever, so that what the console
| shows after the show stays on the screen.

    .include "tos_calls.inc"

    .equ    PEXEC,          0x4b
    .equ    CCONIN,         0x01

    .section .text.entry,"ax"
    movea.l 4(sp),a6                    | basepage
    lea     stack_top(pc),sp
    move.l  #0x1000,-(sp)               | a small block: the rest is for the show
    move.l  a6,-(sp)
    clr.w   -(sp)
    GEMDOS_CALL MSHRINK,12
    pea     banner(pc)
    GEMDOS_CALL CCONWS,6
    clr.l   -(sp)                       | the shell's environment
    pea     command_line(pc)
    pea     program(pc)
    clr.w   -(sp)                       | load and go
    GEMDOS_CALL PEXEC,16
1:  GEMDOS_CALL CCONIN,2
    bra.s   1b

banner:         .ascii  "C:\\> REM the console before the show\r\n"
                .ascii  "C:\\> TSLSHOW.TOS\r\n"
                .byte   27, 'f', 0      | the cursor hidden: it blinks
program:        .asciz  "TSLSHOW.TOS"
    .even
    .globl  command_line
command_line:   .byte   0
                .space  127
    .even
stack:          .space  512
stack_top:
