#pragma once

// What the fuzz targets share: the input cut into texts, a quiet diagnostics sink, a scratch
// folder of the process's own, and a check that aborts (so libFuzzer keeps the input).

#include "base/diag.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace norvellix::fuzz {

// The input cut at its first `count - 1` NUL bytes: always `count` parts, the missing ones empty.
inline QList<QByteArray> parts_of(const std::uint8_t *data, std::size_t size, int count)
{
    QList<QByteArray> parts;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    qsizetype from = 0;
    for (int i = 0; i < count - 1 && from <= input.size(); ++i) {
        const qsizetype nul = input.indexOf('\0', from);
        if (nul < 0)
            break;
        parts.append(input.mid(from, nul - from));
        from = nul + 1;
    }
    parts.append(from <= input.size() ? input.mid(from) : QByteArray());
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}

// Drops the diagnostic lines the code prints for bad input: they are expected, and printing
// them would slow the run down.
class QuietDiag final : public DiagReceiver {
public:
    QuietDiag() { exchange_diag_receiver(this); }
    void line(const QString &) override { }
};

// A private folder in the temporary folder, removed when the process ends normally, with
// whatever a target left in it (entries whose names are no UTF-8, read-only files).
inline const QString &scratch_folder()
{
    struct Scratch {
        QTemporaryDir dir { QDir::tempPath() + QStringLiteral("/norvellix-fuzz-XXXXXX") };
        ~Scratch()
        {
            std::error_code error;
            std::filesystem::remove_all(QFile::encodeName(dir.path()).toStdString(), error);
        }
    };
    static Scratch scratch;
    static const QString path = scratch.dir.path();
    return path;
}

// Points the program's data folder (APPDATA) into the scratch folder, so no target ever makes or
// touches the user's real one; true, for use in a member initialiser before the Config.
inline bool use_scratch_data_folder()
{
    setenv("APPDATA", QFile::encodeName(scratch_folder() + QStringLiteral("/appdata")).constData(), 1);
    return true;
}

// Writes `content` to `path` (its folder made first).
inline void write_file(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        std::abort();
    if (!content.isEmpty())
        std::fwrite(content.constData(), 1, static_cast<std::size_t>(content.size()), file);
    std::fclose(file);
}

} // namespace norvellix::fuzz

// A property of the parser that must hold for every input; a failure aborts with the condition.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "check failed at %s:%d: %s\n", __FILE__, __LINE__, #condition);                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
