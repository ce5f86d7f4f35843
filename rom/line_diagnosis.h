// Which cartridge line explains a bad read: from a refused header, a bank
// that differed from its image, the banks whose two readings differed, or
// the patterns a dirty contact leaves in a whole dump. The analysis
// routines are pure functions over byte arrays; the report routines print
// what they found on standard error.
#pragma once
#include <cstdint>

// The lines of the edge connector by number: 0-15 A0-A15, 16-23 D0-D7,
// then /WR, /RD and /CS.
constexpr uint8_t LINE_A0 = 0;
constexpr uint8_t LINE_D0 = 16;
constexpr uint8_t LINE_WR = 24;
constexpr uint8_t LINE_RD = 25;
constexpr uint8_t LINE_CS = 26;

// What was seen of a line.
constexpr uint8_t SEEN_STUCK_0 = 0;     // held at 0
constexpr uint8_t SEEN_STUCK_1 = 1;     // held at 1
constexpr uint8_t SEEN_BRIDGED = 2;     // carries the AND of itself and `other`
constexpr uint8_t SEEN_UNRELIABLE = 3;  // reads differently between readings

constexpr uint8_t MAX_SUSPECTS = 3;  // more lines than this explain nothing

struct line_suspect {
    uint8_t line;
    uint8_t seen;
    uint8_t other;  // the bridged partner
};

// The lines that explain the evidence equally; count 0 when none does (or
// more than MAX_SUSPECTS do).
struct line_verdict {
    uint8_t count;
    uint8_t total;  // lines found, also those past MAX_SUSPECTS
    line_suspect suspect[MAX_SUSPECTS];
};

// The largest image the dump and verify analyses hold (16 Mbit).
constexpr uint32_t DIAG_IMAGE_MAX = 0x200000;

// Analyses. header: the 80 bytes read at 0x100-0x14F. flipped: null, or
// for each address line whether the header read the same with that line
// flipped (0x100 ^ (1 << k); only A6-A15 are looked at).
void header_suspects(const uint8_t* header, const bool* flipped, line_verdict& v);
// image: the image file (size bytes); seen: the 16 KB read as bank `bank`;
// flash_cart: a flash chip answered its identification (so writes reached
// it); the banks before `bank` read as in the image.
void bank_suspects(const uint8_t* image, uint32_t size, uint32_t bank, const uint8_t* seen,
                   bool flash_cart, line_verdict& v);
// differ: the OR over every uncertain bank's bytes of first ^ second reading;
// bytes: how many bytes differed in all.
void reading_suspects(uint8_t differ, uint32_t bytes, line_verdict& v);
// A status byte that said the operation failed, and n status bytes read
// after it: a failure that a later read, with no fail bit, contradicts in
// one bit only came through an unreliable data line (a chip that failed
// keeps saying so). fail_bits: the status bits that say failed.
void status_suspects(uint8_t failing, const uint8_t* rereads, uint32_t n, uint8_t fail_bits,
                     line_verdict& v);
// A whole dump of size bytes whose header was read; flash_cart: a flash
// chip answered its identification (so writes reached it).
void dump_suspects(const uint8_t* image, uint32_t size, bool flash_cart, line_verdict& v);

// What to do once the contacts are clean.
constexpr uint8_t AGAIN_BACKUP = 0;  // "back up again"
constexpr uint8_t AGAIN_VERIFY = 1;  // "verify again"
constexpr uint8_t AGAIN_RUN = 2;     // "run the command again"
constexpr uint8_t AGAIN_DUMP = 3;    // the file was made through a bad contact

// Prints the verdict's lines on standard error; nothing when it is empty.
void report_suspects(const line_verdict& v, uint8_t again);
// The names of the verdict's lines, "D3", "A4 or A5", for a closing line.
const char* suspect_names(const line_verdict& v);

// The hooks of the commands. After a refused header read from the
// cartridge (header copy in mix 0x00-0x4F): probes the address lines and
// reports. After a refused header from a file: reports from it alone.
void diagnose_refused_header(bool from_cart);
// A verify found bank `bank` different from image (image_bytes long, the
// whole image): reads the bank again whole and reports against it.
void diagnose_verify_difference(uint8_t bank, const uint8_t* image, uint32_t image_bytes);
// The same for the verify of the image file open in fptr, which it reads
// again whole from its start (the position is left at its end).
void diagnose_open_image_difference(uint8_t bank);
// What diagnose_backup found.
constexpr uint8_t DIAG_CLEAN = 0;     // no line explains anything: the backup's own line stands
constexpr uint8_t DIAG_FAULTY = 1;    // a line was named (and, without uncertain banks, the closing line printed)
constexpr uint8_t DIAG_DEFERRED = 2;  // the dump's patterns name a line, and a DAT is named: settle_diagnosis decides

// The backup: each bank as first read, and the uncertain ones again;
// diagnose_backup then reports on the banks that read differently
// (uncertain) or else on the whole dump (the file at path). Without
// uncertain banks a named line ends the backup with the closing line that
// asks for it again, unless VEKDAT names a DAT: a dump the DAT lists is
// never called faulty, so the verdict waits for the DAT check then.
void diagnosis_start_backup();
void diagnosis_keep_bank(uint8_t bank, const uint8_t* first_reading);
void diagnosis_uncertain_bank(uint8_t bank);
uint8_t diagnose_backup(const char* path, bool uncertain);
// The flash status wait saw `failing` (a fail bit): reads the status a few
// times more and reports a line when a read contradicts it.
void diagnose_status_fail(uint8_t failing, uint8_t fail_bits);
// -c: the whole file of size bytes, block k at a time.
void diagnosis_keep_block(uint32_t block, const uint8_t* data);
void diagnose_checked_file(const char* path, uint32_t size);

// True when a verdict from a dump's patterns waits for the DAT check.
bool diagnosis_waits_for_dat();
// The DAT check is done (listed: the DAT lists the dump): a listed dump is
// clean ("Backup Rom success" after a backup); otherwise the lines and the
// backup's closing line that waited are printed now.
void settle_diagnosis(bool listed);
