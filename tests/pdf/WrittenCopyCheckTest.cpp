// The check of a written copy before it gets its name: every fault between
// the writer and the disk, and every slip of the writer itself, must stop
// the copy, and nothing may be left behind. The sample is written once per
// encryption; each case then spoils its bytes or what the writer recorded.
#include "TestSupport.h"
#include "reading/PdfInput.h"
#include "security/StandardCipher.h"
#include "security/StandardEncryption.h"
#include "writing/ByteTally.h"
#include "writing/DocumentWriter.h"
#include "writing/SafeOutputFile.h"
#include "writing/VerifiedWrite.h"
#include "writing/WritePipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace heslovna;
using namespace testing_support;

namespace {

const std::string kPassword = "heslo";

struct Written
{
    std::string bytes;
    WrittenLayout layout;
};

// Through the pipeline, as a copy is written; from PDF 1.5 on the objects
// without streams go into object streams.
Written WriteInMemory(const fs::path& input, std::optional<Strength> strength, PdfVersionNumber version)
{
    PdfInput document(input);
    EXPECT_EQ(document.Parse(), PdfInput::ReadResult::Read);
    DocumentWriter writer(&document.Parser());
    writer.PackObjects(true);
    if (strength)
        writer.SetEncryption(standard_security::Create(kPassword, kPassword, 0, *strength));
    std::ostringstream bytes;
    Written written;
    {
        WritePipeline pipeline(bytes);
        PoDoFo::PdfOutputDevice device(&pipeline.Stream());
        writer.SetPipeline(&pipeline);
        written.layout = writer.WriteDocument(device, version);
        writer.SetPipeline(nullptr);
        pipeline.Finish();
    }
    written.bytes = bytes.str();
    return written;
}

// A packed object (in an object stream) of the copy.
WrittenObject& SomePackedObject(Written& written)
{
    for (auto& [number, object] : written.layout.objects)
        if (object.stream)
            return object;
    throw std::logic_error("nothing packed");
}

// The bytes as the writer hands them to the system: the tally sees them.
WrittenCopy Unnamed(const fs::path& dir, const Written& written)
{
    WrittenCopy copy{std::make_unique<SafeOutputFile>(OutputFileRequest{dir / "out.pdf", dir / "in.pdf", false}),
                     written.layout};
    copy.file->Stream().write(written.bytes.data(), static_cast<std::streamsize>(written.bytes.size()));
    copy.file->Finish();
    return copy;
}

// Replaces the first `text` in `bytes` with `replacement`.
void Replace(std::string& bytes, const std::string& text, const std::string& replacement)
{
    const size_t at = bytes.find(text);
    ASSERT_NE(at, std::string::npos) << text;
    bytes.replace(at, text.size(), replacement);
}

// Changes the first hex digit of the string after `key` (as "/U<").
void SpoilHexEntry(std::string& bytes, const std::string& key)
{
    const size_t at = bytes.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    char& digit = bytes[at + key.size()];
    digit = digit == '0' ? '1' : '0';
}

enum class Encryption { None, Aes128, Aes256 };

struct Fault
{
    const char* name;
    Encryption encryption;
    // A writer's slip: the bytes it produces, or what it records, are wrong.
    std::function<void(Written&)> slip;
    // Damage on the way to the disk, done to the finished file.
    std::function<void(const fs::path&)> damage;
    // What the check must find (any failure for damage).
    const char* finding = "output";
    // Written as PDF 1.4, with a cross-reference table; as 1.7, with
    // object streams and a cross-reference stream.
    PdfVersionNumber version = 14;
};

std::optional<Strength> StrengthOf(Encryption encryption)
{
    if (encryption == Encryption::None)
        return std::nullopt;
    return encryption == Encryption::Aes256 ? Strength::Aes256 : Strength::Aes128;
}

void Overwrite(const fs::path& file, std::streamoff from_end, const std::string& bytes)
{
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(-from_end, std::ios::end);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void FlipByteAt(const fs::path& file, double fraction)
{
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    io.seekg(0, std::ios::end);
    const auto at = static_cast<std::streamoff>(static_cast<double>(io.tellg()) * fraction);
    io.seekg(at);
    const char byte = static_cast<char>(io.get() ^ 0x04);
    io.seekp(at);
    io.put(byte);
}

class WrittenCopyCheckTest : public ::testing::TestWithParam<Fault>
{
};

TEST_P(WrittenCopyCheckTest, StopsTheCopyAndLeavesNothing)
{
    const Fault& fault = GetParam();
    TempDir dir;
    WriteSamplePdf(dir / "in.pdf");
    Written written = WriteInMemory(dir / "in.pdf", StrengthOf(fault.encryption), fault.version);
    ASSERT_EQ(written.layout.tableIsStream, fault.version >= 15);
    const ExpectedOutput expected{3, fault.encryption == Encryption::None ? std::nullopt
                                                                          : std::optional<std::string>(kPassword)};
    {
        // Unspoilt, the same bytes pass.
        WrittenCopy good = Unnamed(dir.Path(), written);
        ASSERT_NO_THROW(VerifyAndCommit(good, expected));
        EXPECT_EQ(PdfText(dir / "out.pdf", kPassword).find("Strana 3") != std::string::npos, true);
        fs::remove(dir / "out.pdf");
    }
    if (fault.slip)
        fault.slip(written);
    {
        WrittenCopy copy = Unnamed(dir.Path(), written);
        if (fault.damage)
            fault.damage(copy.file->ReadBackPath());
        try {
            VerifyAndCommit(copy, expected);
            ADD_FAILURE() << "the spoilt copy passed";
        } catch (const VerificationFailed& failure) {
            EXPECT_NE(std::string(failure.what()).find(fault.finding), std::string::npos) << failure.what();
        }
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.pdf"});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WrittenCopyCheckTest,
    ::testing::Values(
        // On the way to the disk.
        Fault{"cut_short", Encryption::Aes256, nullptr,
              [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) - 100); }},
        Fault{"cut_in_the_middle", Encryption::None, nullptr,
              [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }},
        Fault{"bit_flip_in_content", Encryption::Aes128, nullptr, [](const fs::path& f) { FlipByteAt(f, 0.3); }},
        Fault{"bit_flip_in_table", Encryption::None, nullptr, [](const fs::path& f) { FlipByteAt(f, 0.93); }},
        Fault{"lost_block_of_zeros", Encryption::Aes256, nullptr,
              [](const fs::path& f) { Overwrite(f, 600, std::string(512, '\0')); }},
        Fault{"bytes_appended", Encryption::None, nullptr,
              [](const fs::path& f) { std::ofstream(f, std::ios::app | std::ios::binary) << "\n%%EOF\n"; }},
        // Slips of the writer, which the tally cannot see.
        Fault{"recorded_offset_off_by_one", Encryption::None,
              [](Written& w) {
                  const std::string row = std::to_string(w.layout.objects.at(2).offset);
                  Replace(w.bytes, std::string(10 - row.size(), '0') + row + " 00000 n", std::string(10 - row.size(), '0') +
                                                                 std::to_string(w.layout.objects.at(2).offset + 1) +
                                                                 " 00000 n");
                  w.layout.objects.at(2).offset += 1;
              },
              nullptr, "does not end where the next begins"},
        Fault{"object_under_another_number", Encryption::Aes128,
              [](Written& w) { Replace(w.bytes, "\n3 0 obj", "\n9 0 obj"); }, nullptr, "does not point at its object"},
        Fault{"object_without_its_end", Encryption::None, [](Written& w) { Replace(w.bytes, "endobj\n4 0", "endobx\n4 0"); },
              nullptr, "does not end where the next begins"},
        Fault{"encryption_left_out_of_the_trailer", Encryption::Aes256,
              [](Written& w) { Replace(w.bytes, "/Encrypt", "/Encrzpt"); }, nullptr, "encryption differs"},
        Fault{"user_entry_that_the_password_does_not_open", Encryption::Aes256,
              [](Written& w) { SpoilHexEntry(w.bytes, "/U<"); }, nullptr, "does not open with its password"},
        Fault{"aes128_user_entry_that_the_password_does_not_open", Encryption::Aes128,
              [](Written& w) { SpoilHexEntry(w.bytes, "/U<"); }, nullptr, "does not open with its password"},
        Fault{"key_entry_that_gives_another_key", Encryption::Aes256,
              [](Written& w) { SpoilHexEntry(w.bytes, "/UE<"); }, nullptr, "does not give the key"},
        Fault{"permissions_that_do_not_match_the_key", Encryption::Aes256,
              [](Written& w) { SpoilHexEntry(w.bytes, "/Perms<"); }, nullptr, "permissions entry"},
        Fault{"page_left_out_of_the_tree", Encryption::Aes128,
              [](Written& w) {
                  // The last kid blanked out: every offset stays right.
                  const size_t close = w.bytes.find(']', w.bytes.find("/Kids["));
                  // " N G R" before the bracket: three spaces back.
                  size_t lastKid = close - 1;
                  for (int space = 0; space < 3; ++space)
                      lastKid = w.bytes.rfind(' ', lastKid - 1);
                  w.bytes.replace(lastKid, close - lastKid, close - lastKid, ' ');
              },
              nullptr, "page count differs"},
        Fault{"plain_copy_that_is_encrypted", Encryption::None,
              [](Written& w) { Replace(w.bytes, "trailer\n<<", "trailer\n<</Encrypt 1 0 R"); }, nullptr, "encryption differs"},
        // The same with object streams and a cross-reference stream.
        Fault{"packed_cut_short", Encryption::Aes128, nullptr,
              [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) - 40); }, "output", 17},
        Fault{"packed_bit_flip", Encryption::Aes256, nullptr, [](const fs::path& f) { FlipByteAt(f, 0.5); }, "output",
              17},
        Fault{"packed_object_recorded_at_another_place", Encryption::None,
              [](Written& w) { SomePackedObject(w).index += 1; }, nullptr, "table entry differs",
              17},
        Fault{"packed_object_recorded_in_another_stream", Encryption::Aes256,
              [](Written& w) { SomePackedObject(w).stream += 1; }, nullptr, "table entry differs",
              17},
        Fault{"object_stream_spoilt", Encryption::Aes256,
              [](Written& w) {
                  // The catalog and page tree are in the first object stream.
                  const size_t data = w.bytes.find("stream\n", w.bytes.find("/Type/ObjStm")) + 7;
                  w.bytes[data + 40] = static_cast<char>(w.bytes[data + 40] ^ 0x10);
              },
              nullptr, "object stream does not", 17},
        Fault{"packed_encryption_left_out_of_the_trailer", Encryption::Aes256,
              [](Written& w) { Replace(w.bytes, "/Encrypt", "/Encrzpt"); }, nullptr, "encryption differs",
              17},
        Fault{"packed_plain_copy_that_is_encrypted", Encryption::None,
              [](Written& w) {
                  const std::string named = "/Encrypt 1 0 R";
                  Replace(w.bytes, "/Type/XRef", named + "/Type/XRef");
                  w.layout.tableDataOffset += named.size();
              },
              nullptr, "encryption differs", 17}),
    [](const auto& info) { return std::string(info.param.name); });

// Every encrypted string and stream is decrypted back as it is written;
// this is the comparison that makes the check.
TEST(EncryptedDataCheckTest, AcceptsOnlyTheExactPlainText)
{
    const std::string plain = "BT /F1 12 Tf (Strana 1) Tj ET";
    const standard_cipher::Bytes key(32, 7);
    const standard_cipher::Bytes iv(16, 3);
    standard_cipher::Bytes stored = iv;
    const standard_cipher::Bytes cipher = standard_cipher::AesCbcEncrypt(
        key.data(), key.size(), iv.data(), reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), true);
    stored.insert(stored.end(), cipher.begin(), cipher.end());
    const auto decryptsTo = [&](const standard_cipher::Bytes& data, const std::string& text) {
        return standard_cipher::AesCbcDecryptsTo(key.data(), key.size(), data.data(), data.size(),
                                                 reinterpret_cast<const unsigned char*>(text.data()), text.size());
    };
    EXPECT_TRUE(decryptsTo(stored, plain));
    standard_cipher::Bytes flipped = stored;
    flipped[20] ^= 1;
    EXPECT_FALSE(decryptsTo(flipped, plain));
    EXPECT_FALSE(decryptsTo(stored, plain.substr(1)));
    EXPECT_FALSE(decryptsTo(standard_cipher::Bytes(stored.begin(), stored.end() - 16), plain));
}

// The pipeline's thread encrypts what it is told to and passes the rest on
// as it is, in order; data whose padding is not what the writer promised
// never reaches the file.
TEST(EncryptedDataCheckTest, PipelineEncryptsInOrderAndRefusesBrokenPadding)
{
    const std::vector<unsigned char> key(16, 5);
    const std::string plain = "stream bytes";
    std::string padded(16, '\x11'); // the initialisation vector
    padded += plain + std::string(4, '\x04');
    {
        std::ostringstream output;
        WritePipeline pipeline(output);
        pipeline.Stream() << "before|";
        pipeline.EncryptNext(key, padded.size());
        pipeline.Stream().write(padded.data(), static_cast<std::streamsize>(padded.size()));
        pipeline.Stream() << "|after";
        pipeline.Finish();
        const std::string written = output.str();
        ASSERT_EQ(written.size(), 7 + padded.size() + 6);
        EXPECT_EQ(written.substr(0, 7), "before|");
        EXPECT_EQ(written.substr(written.size() - 6), "|after");
        const standard_cipher::AesDecrypted back = standard_cipher::AesCbcDecrypt(
            key, reinterpret_cast<const unsigned char*>(written.data()) + 7, padded.size());
        EXPECT_TRUE(back.padded);
        EXPECT_EQ(std::string(back.plain.begin(), back.plain.end()), plain);
    }
    std::string broken = padded;
    broken.back() = '\0';
    std::ostringstream output;
    WritePipeline pipeline(output);
    pipeline.EncryptNext(key, broken.size());
    pipeline.Stream().write(broken.data(), static_cast<std::streamsize>(broken.size()));
    EXPECT_THROW(pipeline.Finish(), PoDoFo::PdfError);
    EXPECT_EQ(output.str(), "");
}

// Many objects, more than the queue holds: buffers passed on are filled
// again, and nothing of one piece shows up in another.
TEST(EncryptedDataCheckTest, PipelinePassesManyPiecesWhole)
{
    const std::vector<unsigned char> key(32, 7);
    std::ostringstream output;
    std::string expectedPlain;
    std::vector<std::string> streams;
    {
        WritePipeline pipeline(output);
        for (int object = 0; object < 40; ++object) {
            // Object text of growing size (some longer than a piece), then
            // stream data of varying length.
            const std::string text = std::to_string(object) + " 0 obj\n" + std::string(object * 9000, 'a' + object % 26);
            std::string data(16, static_cast<char>(object)); // the initialisation vector
            data += std::string(static_cast<size_t>(object) * 3000 + 5, static_cast<char>('A' + object % 26));
            const size_t padding = 16 - (data.size() - 16) % 16;
            data += std::string(padding, static_cast<char>(padding));
            pipeline.Stream() << text;
            pipeline.EncryptNext(key, data.size());
            pipeline.Stream().write(data.data(), static_cast<std::streamsize>(data.size()));
            expectedPlain += text + "#";
            streams.push_back(data);
        }
        pipeline.Finish();
    }
    // Each object's text, then its data encrypted: decrypt and compare.
    const std::string written = output.str();
    size_t at = 0;
    for (size_t object = 0; object < streams.size(); ++object) {
        const std::string text = expectedPlain.substr(0, expectedPlain.find('#'));
        expectedPlain.erase(0, text.size() + 1);
        ASSERT_EQ(written.compare(at, text.size(), text), 0) << object;
        at += text.size();
        const std::string& data = streams[object];
        const standard_cipher::AesDecrypted back = standard_cipher::AesCbcDecrypt(
            key, reinterpret_cast<const unsigned char*>(written.data()) + at, data.size());
        ASSERT_TRUE(back.padded) << object;
        const size_t padding = static_cast<unsigned char>(data.back());
        EXPECT_EQ(std::string(back.plain.begin(), back.plain.end()), data.substr(16, data.size() - 16 - padding))
            << object;
        at += data.size();
    }
    EXPECT_EQ(at, written.size());
}

// Output that takes nothing until opened: the pipeline's queue fills, and
// the writer's thread encrypts the next stream itself.
class GatedOutput : public std::stringbuf
{
public:
    void Open() { m_open.set_value(); }

protected:
    std::streamsize xsputn(const char* data, std::streamsize length) override
    {
        m_opened.wait();
        return std::stringbuf::xsputn(data, length);
    }

private:
    std::promise<void> m_open;
    std::shared_future<void> m_opened = m_open.get_future().share();
};

TEST(EncryptedDataCheckTest, WriterEncryptsWhenTheQueueIsFullAndStillChecks)
{
    const std::vector<unsigned char> key(32, 3);
    const std::string filler(3u << 20, 'x'); // more than the queue holds
    std::string data(16, '\x22');
    data += "stream bytes" + std::string(4, '\x04');
    for (const bool broken : {false, true}) {
        GatedOutput gate;
        std::ostream output(&gate);
        std::string sent = data;
        if (broken)
            sent.back() = '\x05'; // padding other than promised
        std::future<void> opening;
        {
            WritePipeline pipeline(output);
            pipeline.Stream().write(filler.data(), static_cast<std::streamsize>(filler.size() - 1000));
            opening = std::async(std::launch::async, [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                gate.Open();
            });
            pipeline.Stream() << "obj|";
            pipeline.EncryptNext(key, sent.size());
            pipeline.Stream().write(sent.data(), static_cast<std::streamsize>(sent.size()));
            if (broken) {
                EXPECT_THROW(pipeline.Finish(), PoDoFo::PdfError);
                continue;
            }
            pipeline.Finish();
        }
        const std::string written = gate.str();
        ASSERT_EQ(written.size(), filler.size() - 1000 + 4 + data.size());
        const standard_cipher::AesDecrypted back = standard_cipher::AesCbcDecrypt(
            key, reinterpret_cast<const unsigned char*>(written.data()) + filler.size() - 1000 + 4, data.size());
        EXPECT_EQ(std::string(back.plain.begin(), back.plain.end()), "stream bytes");
    }
}

// The wrapped file key and /Perms carry no padding: a last byte that
// looks like padding (one time in 256) must stay.
TEST(EncryptedDataCheckTest, BlocksWithoutPaddingComeBackWhole)
{
    const standard_cipher::Bytes key(32, 9);
    const standard_cipher::Bytes zeroIv(16, 0);
    standard_cipher::Bytes plain(32, 0x41);
    plain.back() = 0x01;
    const standard_cipher::Bytes wrapped =
        standard_cipher::AesCbcEncrypt(key.data(), key.size(), zeroIv.data(), plain.data(), plain.size(), false);
    EXPECT_EQ(standard_cipher::AesCbcDecryptBlocks(key, zeroIv.data(), wrapped.data(), wrapped.size()), plain);
}

} // namespace

// The tally of a file does not depend on the pieces it was handed over in,
// and any change of its bytes changes it.
TEST(ByteTallyTest, SameBytesInAnyPiecesAndNoChangeUnnoticed)
{
    std::mt19937 random(7);
    std::string bytes(300000, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    const auto tally = [](const std::string& data, size_t piece) {
        ByteTally result;
        for (size_t at = 0; at < data.size(); at += piece)
            result.Add(data.data() + at, std::min(piece, data.size() - at));
        return result;
    };
    const ByteTally whole = tally(bytes, bytes.size());
    for (const size_t piece : {1u, 3u, 7u, 8u, 13u, 4096u, 65537u})
        EXPECT_EQ(tally(bytes, piece), whole) << piece;

    std::string flipped = bytes;
    flipped[123457] ^= 0x10;
    std::string swapped = bytes;
    std::swap(swapped[1000], swapped[1001]);
    std::string zeroed = bytes;
    std::fill(zeroed.begin() + 8192, zeroed.begin() + 12288, '\0');
    for (const std::string* changed : {&flipped, &swapped, &zeroed})
        EXPECT_NE(tally(*changed, 4096), whole);
    EXPECT_NE(tally(bytes.substr(0, bytes.size() - 1), 4096), whole);
}
