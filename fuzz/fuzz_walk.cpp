// tc-fuzz-walk: CI's fuzz stage. Runs one target over its seeds and then
// over a fixed number of inputs made from them by a mutator that draws only
// on its own seeded generator, never on what the code did with an earlier
// input. The inputs tried are therefore a function of the seed, the seed
// files and the count alone: every machine and every run tries the same
// ones (the printed digest shows it), and a red run comes back when it is
// run again. libFuzzer's coverage-guided search (tc-fuzz-<name>) stays the
// developer's tool; what it finds is kept among the seeds this walks from.
//
//   tc-fuzz-walk <target> <seed> <runs> <found-folder> <input-file>...
//
// A sanitizer report or a broken promise of the app ends the program; the
// input it was running is written to <found-folder> first, and its number
// said (the seeds are inputs 1 to n, the made ones follow).
#include "FuzzTargets.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <random>
#include <unistd.h>

extern "C" void __sanitizer_set_death_callback(void (*callback)(void));

namespace {

// The input being run, its number in the walk (the seeds count from 1,
// the made inputs after them) and where to keep it should the program die
// on it.
const char *g_data = nullptr;
qsizetype g_size = 0;
quint64 g_number = 0;
char g_foundPath[4096] = {};

// Only async-signal-safe calls: this runs from a signal handler too.
void keepCurrentInput()
{
    if (!g_data || !g_foundPath[0])
        return;
    const int fd = ::open(g_foundPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    for (qsizetype done = 0; done < g_size;) {
        const ssize_t n = ::write(fd, g_data + done, size_t(g_size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    // "tc-fuzz-walk: input <number> ended the run; it is kept", written
    // without the formatting functions.
    char line[96] = "tc-fuzz-walk: input ";
    size_t at = std::strlen(line);
    char digits[24];
    size_t n = 0;
    for (quint64 v = g_number; n == 0 || v != 0; v /= 10)
        digits[n++] = char('0' + v % 10);
    while (n > 0)
        line[at++] = digits[--n];
    static const char rest[] = " ended the run; it is kept\n";
    std::memcpy(line + at, rest, sizeof rest - 1);
    at += sizeof rest - 1;
    (void)!::write(2, line, at);
    g_data = nullptr;
}

void onFatalSignal(int signal)
{
    keepCurrentInput();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The mutations, each a small step libFuzzer also takes; the generator is
// the only source of choice.
class Mutator
{
public:
    Mutator(quint64 seed, const QList<QByteArray> &seeds, qsizetype maxSize)
        : m_random(seed), m_seeds(seeds), m_maxSize(maxSize)
    {}

    QByteArray next()
    {
        QByteArray data = m_seeds.at(below(m_seeds.size()));
        const int steps = 1 + int(below(5));
        for (int i = 0; i < steps; ++i)
            step(data);
        if (data.size() > m_maxSize)
            data.truncate(m_maxSize);
        return data;
    }

private:
    qsizetype below(qsizetype n) { return n <= 0 ? 0 : qsizetype(m_random() % quint64(n)); }
    char anyByte() { return char(m_random() & 0xff); }

    void step(QByteArray &data)
    {
        static const char *const kInteresting[] = {"0",
                                                   "-1",
                                                   "255",
                                                   "65536",
                                                   "2147483647",
                                                   "2147483648",
                                                   "-2147483648",
                                                   "-99999999999",
                                                   "9223372036854775808",
                                                   "-9223372036854775808",
                                                   "99999999999999999999",
                                                   "1e300",
                                                   "-1e300",
                                                   "1.1e123",
                                                   "\"\"",
                                                   "null",
                                                   "[]",
                                                   "{}",
                                                   "../",
                                                   "%00",
                                                   "\xe4\xb8\xad"};
        switch (below(11)) {
        case 0: // flip a bit
            if (!data.isEmpty())
                data[below(data.size())] ^= char(1 << below(8));
            break;
        case 1: // set a byte
            if (!data.isEmpty())
                data[below(data.size())] = anyByte();
            break;
        case 2: { // insert a few bytes
            QByteArray bytes;
            for (qsizetype n = 1 + below(8); n > 0; --n)
                bytes.append(anyByte());
            data.insert(below(data.size() + 1), bytes);
            break;
        }
        case 3: // erase a range
            if (!data.isEmpty()) {
                const qsizetype at = below(data.size());
                data.remove(at, 1 + below(std::min<qsizetype>(data.size() - at, 64)));
            }
            break;
        case 4: // copy a range elsewhere
            if (!data.isEmpty()) {
                const qsizetype at = below(data.size());
                const QByteArray part = data.mid(at, 1 + below(std::min<qsizetype>(data.size() - at, 64)));
                data.insert(below(data.size() + 1), part);
            }
            break;
        case 5: { // a value that often finds edges
            const QByteArray value(kInteresting[below(std::size(kInteresting))]);
            const qsizetype at = below(data.size() + 1);
            if (below(2) == 0)
                data.insert(at, value);
            else
                data.replace(at, std::min<qsizetype>(value.size(), data.size() - at), value);
            break;
        }
        case 6: { // change a number written in the text (a server sends many as text)
            qsizetype at = below(data.size() + 1);
            while (at < data.size() && !(data.at(at) >= '0' && data.at(at) <= '9'))
                ++at;
            qsizetype end = at;
            while (end < data.size() && data.at(end) >= '0' && data.at(end) <= '9')
                ++end;
            data.replace(at, end - at, number());
            break;
        }
        case 7: { // splice with another seed
            const QByteArray &other = m_seeds.at(below(m_seeds.size()));
            const qsizetype cut = below(data.size() + 1);
            data = data.left(cut) + other.mid(below(other.size() + 1));
            break;
        }
        case 8: { // insert a run of one byte (often 0x00 or 0xff): a long name or number
            // One draw per statement: the order of a call's arguments is the
            // compiler's choice, and every machine must make the same input.
            const char byte = below(2) == 0 ? anyByte() : (below(2) == 0 ? '\0' : '\xff');
            const QByteArray run(3 + below(126), byte);
            data.insert(below(data.size() + 1), run);
            break;
        }
        case 9: { // insert a range of another seed
            const QByteArray &other = m_seeds.at(below(m_seeds.size()));
            if (!other.isEmpty()) {
                const qsizetype at = below(other.size());
                const QByteArray part = other.mid(at, 1 + below(std::min<qsizetype>(other.size() - at, 64)));
                data.insert(below(data.size() + 1), part);
            }
            break;
        }
        default: // shuffle a short range
            if (data.size() > 1) {
                const qsizetype at = below(data.size() - 1);
                const qsizetype n = 2 + below(std::min<qsizetype>(data.size() - at - 1, 7));
                for (qsizetype i = n - 1; i > 0; --i)
                    std::swap(data[at + i], data[at + below(i + 1)]);
            }
            break;
        }
    }

    // A number to write over one in the text: any of 64 bits, one below zero
    // down to -2^64, one at an edge of 32 or 64 bits, or one past 64 bits.
    QByteArray number()
    {
        static const char *const kEdges[] = {"2147483647",           "2147483648",           "-2147483648",
                                             "-2147483649",          "9223372036854775807",  "9223372036854775808",
                                             "-9223372036854775808", "-9223372036854775809", "18446744073709551615"};
        // One draw per statement, as in step().
        const qsizetype kind = below(4);
        if (kind < 2) {
            const int shift = int(below(64));
            const quint64 bits = m_random() >> shift;
            return kind == 0 ? QByteArray::number(qint64(bits)) : '-' + QByteArray::number(bits);
        }
        if (kind == 2)
            return kEdges[below(std::size(kEdges))];
        QByteArray digits(20 + below(21), '0'); // 20 to 40 digits
        for (char &d : digits)
            d = char('0' + below(10));
        if (digits.at(0) == '0')
            digits[0] = '9';
        return digits;
    }

    std::mt19937_64 m_random;
    const QList<QByteArray> &m_seeds;
    const qsizetype m_maxSize;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: tc-fuzz-walk <target> <seed> <runs> <found-folder> <input-file>...\n");
        return 2;
    }
    int appArgc = 1; // the program's name only: the rest is ours
    fuzz::startApplication(appArgc, argv);

    const fuzz::Target target = fuzz::target(QString::fromLocal8Bit(argv[1]));
    if (!target) {
        std::fprintf(stderr, "tc-fuzz-walk: no target %s\n", argv[1]);
        return 2;
    }
    const quint64 seed = QByteArray(argv[2]).toULongLong();
    const qint64 runs = QByteArray(argv[3]).toLongLong();
    std::snprintf(g_foundPath, sizeof g_foundPath, "%s/walk-%s-seed-%s", argv[4], argv[1], argv[2]);

    QList<QByteArray> seeds;
    qsizetype largest = 0;
    for (int i = 5; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "tc-fuzz-walk: cannot read %s\n", argv[i]);
            return 2;
        }
        seeds.append(file.readAll());
        largest = std::max(largest, seeds.last().size());
    }

    // A sanitizer's report (its own handlers catch the fatal signals), then
    // abort(): a broken promise, a fatal message.
    __sanitizer_set_death_callback(keepCurrentInput);
    std::signal(SIGABRT, onFatalSignal);

    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 unusable = 0;
    const auto run = [&](const QByteArray &input) {
        digest.addData(QByteArray::number(input.size()) + ':' + input);
        g_data = input.constData();
        g_size = input.size();
        ++g_number;
        if (target(input) == fuzz::Outcome::Unusable)
            ++unusable;
        g_data = nullptr;
    };
    for (const QByteArray &input : std::as_const(seeds))
        run(input);
    // Room to grow, as libFuzzer gives its inputs.
    Mutator mutator(seed, seeds, std::max<qsizetype>(largest * 2, 1024));
    for (qint64 i = 0; i < runs; ++i)
        run(mutator.next());
    std::printf("%s: %lld inputs (%lld from seeds), %lld unusable, inputs digest %s\n", argv[1],
                static_cast<long long>(seeds.size() + runs), static_cast<long long>(seeds.size()),
                static_cast<long long>(unusable), digest.result().toHex().left(16).constData());
    return 0;
}
