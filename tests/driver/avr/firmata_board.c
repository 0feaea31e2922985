/* A simulated ATmega328P board running a Firmata firmware image (Intel hex), its
 * serial port on a pseudo-terminal. Prints "pty <path>" first, then once per
 * simulated 50 ms the PWM compare registers: "pwm <pin3> <pin5> <pin6> <pin9>".
 * A0 carries a 1 Hz sine of 2 V around 2.5 V, A1 1.25 V, the other inputs 0 V.
 * Runs at about real time; ends on SIGTERM or SIGINT with _exit, as the pseudo-terminal
 * thread of the simulator cannot be stopped cleanly. */
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <simavr/avr_adc.h>
#include <simavr/parts/uart_pty.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_hex.h>
#include <simavr/sim_io.h>

static avr_t* avr;
static uart_pty_t pty;

static void OnSignal(int signal) {
    (void)signal;
    _exit(0);
}

static double SimulatedSeconds(void) {
    return (double)avr->cycle / avr->frequency;
}

static void OnAdcTrigger(struct avr_irq_t* irq, uint32_t value, void* param) {
    (void)irq;
    (void)param;
    union {
        avr_adc_mux_t mux;
        uint32_t value;
    } request = {.value = value};
    if (request.mux.kind != ADC_MUX_SINGLE) return;
    const unsigned channel = request.mux.src;
    uint32_t millivolts = 0;
    if (channel == 0)
        millivolts = (uint32_t)lround(2500.0 + 2000.0 * sin(2.0 * M_PI * SimulatedSeconds()));
    else if (channel == 1)
        millivolts = 1250;
    avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_ADC0 + channel), millivolts);
}

static double Now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: firmata_board FIRMWARE.hex\n");
        return 2;
    }
    avr = avr_make_mcu_by_name("atmega328p");
    if (!avr) return 1;
    avr_init(avr);
    avr->frequency = 16000000;
    avr->vcc = avr->avcc = avr->aref = 5000;

    ihex_chunk_p chunks = NULL;
    const int count = read_ihex_chunks(argv[1], &chunks);
    if (count <= 0) {
        fprintf(stderr, "firmata_board: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        if (chunks[i].baseaddr + chunks[i].size > avr->flashend + 1) continue;
        memcpy(avr->flash + chunks[i].baseaddr, chunks[i].data, chunks[i].size);
        if (chunks[i].baseaddr + chunks[i].size > avr->codeend)
            avr->codeend = chunks[i].baseaddr + chunks[i].size;
    }
    free_ihex_chunks(chunks);
    avr->pc = 0;

    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_OUT_TRIGGER), OnAdcTrigger,
                            NULL);
    uart_pty_init(avr, &pty);
    uart_pty_connect(&pty, '0');
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    printf("pty %s\n", pty.pty.slavename);
    fflush(stdout);

    const double start = Now();
    double nextReport = 0.05;
    for (;;) {
        const int state = avr_run(avr);
        if (state == cpu_Done || state == cpu_Crashed) {
            fprintf(stderr, "firmata_board: the firmware stopped\n");
            _exit(1);
        }
        const double simulated = SimulatedSeconds();
        if (simulated >= nextReport) {
            nextReport += 0.05;
            /* OCR2B (pin 3), OCR0B (pin 5), OCR0A (pin 6), OCR1A low byte (pin 9). */
            printf("pwm %u %u %u %u\n", avr->data[0xB4], avr->data[0x48], avr->data[0x47], avr->data[0x88]);
            fflush(stdout);
            const double ahead = simulated - (Now() - start);
            if (ahead > 0.001) usleep((useconds_t)(ahead * 1e6));
        }
    }
}
