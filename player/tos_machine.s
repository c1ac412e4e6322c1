| The machine TSLSHOW.TOS runs on, as the system's cookie jar names it, and
| the machine state the show changes and gives back afterwards: the STE's
| scroll registers, and the Mega STE's processor speed and cache.

    .include "hardware.inc"

    .equ    P_COOKIES,      0x5a0       | the cookie jar, or 0 before TOS 1.06
    .equ    MAX_COOKIES,    256         | a jar is never longer; a damaged one stops here
    .equ    MCH_MEGA_STE,   0x00010010

    .text
    .globl  machine_kind, prepare_machine, restore_machine

| machine_kind: supervisor mode. Returns d0.w = MACHINE_ST, _STE, _MEGA_STE
| or _OTHER. Without a cookie jar (TOS before 1.06) or a _MCH cookie the
| machine is an ST; a _VDO cookie naming other video hardware than the
| ST's or the STE's makes it another machine, whatever _MCH says.
machine_kind:
    movem.l d1-d3/a0,-(sp)
    moveq   #MACHINE_ST,d0
    move.l  P_COOKIES:w,d1
    beq.s   kind_done
    movea.l d1,a0
    move.w  #MAX_COOKIES-1,d3
next_cookie:
    move.l  (a0)+,d1                    | the name; 0 ends the jar
    beq.s   kind_done
    move.l  (a0)+,d2                    | the value
    cmpi.l  #0x5f4d4348,d1              | "_MCH"
    bne.s   1f
    bsr.s   kind_of_mch
    cmpi.w  #MACHINE_OTHER,d0
    beq.s   kind_done
    bra.s   2f
1:  cmpi.l  #0x5f56444f,d1              | "_VDO"
    bne.s   2f
    swap    d2
    cmpi.w  #1,d2                       | 0: ST shifter, 1: STE shifter
    bls.s   2f
    moveq   #MACHINE_OTHER,d0
    bra.s   kind_done
2:  dbra    d3,next_cookie
kind_done:
    movem.l (sp)+,d1-d3/a0
    rts

| kind_of_mch: d2 = the _MCH value; returns d0.w.
kind_of_mch:
    moveq   #MACHINE_MEGA_STE,d0
    cmpi.l  #MCH_MEGA_STE,d2
    beq.s   1f
    swap    d2
    moveq   #MACHINE_OTHER,d0
    cmpi.w  #1,d2
    bhi.s   1f
    move.w  d2,d0                       | 0: ST, 1: STE family
1:  rts

| prepare_machine: supervisor mode, d0.w = the machine. The STE's scroll
| and line-offset registers and the base's low byte to 0 (another program
| may have left them set); a Mega STE to 8 MHz without cache, the speed the
| display is timed for.
prepare_machine:
    lea     kind(pc),a0
    move.w  d0,(a0)
    beq.s   1f                          | an ST has none of these registers
    lea     saved_ste(pc),a0
    move.b  VIDEO_BASE_LO:w,(a0)+
    move.b  LINE_OFFSET:w,(a0)+
    move.b  HSCROLL:w,(a0)+
    clr.b   VIDEO_BASE_LO:w
    clr.b   LINE_OFFSET:w
    clr.b   HSCROLL:w
    cmpi.w  #MACHINE_MEGA_STE,d0
    bne.s   1f
    move.b  MSTE_CPU_CTRL:w,(a0)
    clr.b   MSTE_CPU_CTRL:w
1:  rts

| restore_machine: supervisor mode, after the screen base is the
| desktop's again. Gives back what prepare_machine changed.
restore_machine:
    move.w  kind(pc),d0
    beq.s   1f
    lea     saved_ste(pc),a0
    move.b  (a0)+,VIDEO_BASE_LO:w
    move.b  (a0)+,LINE_OFFSET:w
    move.b  (a0)+,HSCROLL:w
    cmpi.w  #MACHINE_MEGA_STE,d0
    bne.s   1f
    move.b  (a0),MSTE_CPU_CTRL:w
1:  rts

    .bss
    .even
kind:       .space  2
saved_ste:  .space  4                   | base low byte, line offset, scroll, Mega STE control
