/*
 * Carries bytes from the writer's thread to a second thread that writes them to the output, with
 * marked stretches encrypted. Buffer hands what is written to Take, which fills m_filling; Send
 * queues it as a piece, and PassOn takes pieces out in order. m_filling belongs to the writer's
 * thread, while the queue, its counters, the spare buffers and the flags are shared under m_mutex,
 * with m_changed waking either side. A failure is kept in m_failure and rethrown to the writer by
 * Send or Finish. Finish must follow the last write, or the destructor drops what is left.
 */
#include "WritePipeline.h"

#include "security/StandardCipher.h"

#include <podofo/podofo.h>

#include <algorithm>
#include <streambuf>
#include <system_error>

namespace heslovna {

namespace {

// Plain bytes travel in pieces of this size; the queue's pieces hold at
// most this much memory before the writer waits, and so do the spare
// buffers.
constexpr size_t kPieceSize = 1 << 18;
constexpr size_t kQueueLimit = 2u << 20;
constexpr size_t kSpareLimit = kQueueLimit;
constexpr size_t kIvLength = 16;

} // namespace

class WritePipeline::Buffer : public std::streambuf
{
public:
    explicit Buffer(WritePipeline& pipeline)
        : m_pipeline(pipeline)
    {
    }

protected:
    // No put area is ever set, so single characters arrive here and nothing is held back in the
    // stream buffer.
    int_type overflow(int_type ch) override
    {
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            const char c = traits_type::to_char_type(ch);
            m_pipeline.Take(&c, 1);
        }
        return traits_type::not_eof(ch);
    }

    std::streamsize xsputn(const char* data, std::streamsize length) override
    {
        m_pipeline.Take(data, static_cast<size_t>(length));
        return length;
    }

private:
    WritePipeline& m_pipeline;
};

WritePipeline::WritePipeline(std::ostream& output)
    : m_output(output), m_buffer(std::make_unique<Buffer>(*this)), m_stream(std::make_unique<std::ostream>(m_buffer.get()))
{
    // Started in the body, when the members the thread uses have all been constructed.
    m_thread = std::thread([this] { PassOn(); });
}

WritePipeline::~WritePipeline()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_abandoned = true;
    }
    Stop();
}

std::ostream& WritePipeline::Stream()
{
    return *m_stream;
}

void WritePipeline::EncryptNext(std::vector<unsigned char> key, size_t length)
{
    // The shortest valid length is 32, the vector and one block. An earlier encrypted stretch must
    // have been filled completely before the next is announced.
    if (m_filling.wanted > 0 || length < 2 * kIvLength || length % kIvLength != 0)
        PODOFO_RAISE_ERROR_INFO(PoDoFo::ePdfError_InternalLogic, "encrypted data of a wrong length");
    m_filling.key = std::move(key);
    // Bytes already gathered stay as the plain head of the same piece: with 100 of them and a
    // length of 48, the piece is complete at 148 bytes.
    m_filling.plain = m_filling.bytes.size();
    m_filling.wanted = length;
    m_filling.bytes.reserve(m_filling.plain + length);
}

void WritePipeline::Take(const char* data, size_t length)
{
    while (length > 0) {
        const size_t end = m_filling.plain + m_filling.wanted;
        // An encrypted piece ends exactly at its announced length. With 100 of 148 bytes held, a
        // write of 200 gives 48 to this piece and 152 to the next; a plain piece takes the whole
        // write, even beyond kPieceSize.
        const size_t taken = m_filling.wanted > 0 ? std::min(end - m_filling.bytes.size(), length) : length;
        m_filling.bytes.insert(m_filling.bytes.end(), data, data + taken);
        data += taken;
        length -= taken;
        if (m_filling.wanted > 0 ? m_filling.bytes.size() == end : m_filling.bytes.size() >= kPieceSize)
            Send();
    }
}

void WritePipeline::Send()
{
    if (m_filling.bytes.empty() && m_filling.wanted == 0)
        return;
    // Take sends an encrypted piece only when it is full, so this catches a Finish that comes
    // before all announced bytes were written.
    if (m_filling.bytes.size() < m_filling.plain + m_filling.wanted)
        PODOFO_RAISE_ERROR_INFO(PoDoFo::ePdfError_InternalLogic, "encrypted data cut short");
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_queued >= kQueueLimit && !m_filling.key.empty() && !m_failure)
        SealHere(lock);
    // The level is tested before the piece is added, so one larger than the whole limit still gets
    // in and cannot wait forever.
    m_changed.wait(lock, [this] { return m_queued < kQueueLimit || m_failure; });
    if (m_failure)
        std::rethrow_exception(m_failure);
    // Counted after any sealing, so that the sealed buffer is included and PassOn later subtracts
    // the same amount.
    m_queued += m_filling.Memory();
    m_queue.push_back(std::move(m_filling));
    // Moving leaves the numbers behind; without the reset the next piece would inherit plain and
    // wanted.
    m_filling = Piece();
    m_filling.bytes = Spare();
    m_changed.notify_all();
}

void WritePipeline::SealHere(std::unique_lock<std::mutex>& lock)
{
    // Spare needs the mutex, so it is called before unlocking. The encryption runs unlocked to let
    // the second thread drain the queue meanwhile, and the lock is held again on return, as Send
    // expects.
    std::vector<char> sealed = Spare();
    lock.unlock();
    try {
        Seal(m_filling, sealed);
    } catch (...) {
        lock.lock();
        m_failure = std::current_exception();
        throw;
    }
    lock.lock();
    m_filling.sealed = std::move(sealed);
}

// Called with the mutex held.
std::vector<char> WritePipeline::Spare()
{
    if (m_spares.empty())
        return {};
    std::vector<char> spare = std::move(m_spares.back());
    m_spares.pop_back();
    m_spareCapacity -= spare.capacity();
    return spare;
}

// Called with the mutex held.
void WritePipeline::Recycle(std::vector<char> bytes)
{
    if (bytes.capacity() == 0 || m_spareCapacity + bytes.capacity() > kSpareLimit)
        return;
    bytes.clear();
    m_spareCapacity += bytes.capacity();
    m_spares.push_back(std::move(bytes));
}

// The second thread: passes each piece on, in order, until closed.
void WritePipeline::PassOn()
{
    for (;;) {
        Piece piece;
        bool wanted = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_closed; });
            // Empty here means closed: pieces queued before the close are still taken out first.
            if (m_queue.empty())
                return;
            piece = std::move(m_queue.front());
            m_queue.pop_front();
            // After a failure or abandonment pieces are still removed but not written, so the
            // queue empties and the thread can end.
            wanted = !m_failure && !m_abandoned;
        }
        try {
            if (wanted)
                Pass(piece);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Must come before the recycling, which moves the buffers away and would leave Memory()
        // with nothing to subtract.
        m_queued -= piece.Memory();
        Recycle(std::move(piece.bytes));
        Recycle(std::move(piece.sealed));
        m_changed.notify_all();
    }
}

void WritePipeline::Pass(const Piece& piece)
{
    const size_t plain = piece.key.empty() ? piece.bytes.size() : piece.plain;
    m_output.write(piece.bytes.data(), static_cast<std::streamsize>(plain));
    if (!piece.key.empty()) {
        const std::vector<char>* sealed = &piece.sealed;
        // A sealed part has at least 32 bytes, so empty means the writer did not encrypt this
        // piece.
        if (sealed->empty()) {
            Seal(piece, m_encrypted);
            sealed = &m_encrypted;
        }
        m_output.write(sealed->data(), static_cast<std::streamsize>(sealed->size()));
    }
    if (!m_output)
        throw std::system_error(EIO, std::generic_category(), "write");
}

// For a wanted of 48, the 16 bytes of the vector are copied unencrypted and the 32 bytes of padded
// text follow encrypted, so the size stays the same.
void WritePipeline::Seal(const Piece& piece, std::vector<char>& out)
{
    const auto* ivAndPlain = reinterpret_cast<const unsigned char*>(piece.bytes.data() + piece.plain);
    const unsigned char* plain = ivAndPlain + kIvLength;
    const size_t padded = piece.wanted - kIvLength;
    out.resize(piece.wanted);
    auto* encrypted = reinterpret_cast<unsigned char*>(out.data());
    std::copy(ivAndPlain, plain, encrypted);
    standard_cipher::AesCbcEncryptInto(piece.key.data(), piece.key.size(), ivAndPlain, plain, padded, false,
                                       encrypted + kIvLength);
    // The padding is part of what was handed in; it must come back too.
    const size_t padding = plain[padded - 1];
    // The last byte gives the padding's length, 1 to 16: with 32 padded bytes ending in 5,
    // decryption must return the first 27.
    if (padding == 0 || padding > kIvLength ||
        !standard_cipher::AesCbcDecryptsTo(piece.key.data(), piece.key.size(), encrypted, out.size(), plain,
                                           padded - padding))
        PODOFO_RAISE_ERROR_INFO(PoDoFo::ePdfError_InternalLogic, "encrypted data does not decrypt back");
}

void WritePipeline::Finish()
{
    // The last piece has to be queued before Stop closes the queue. Once the thread is joined,
    // m_failure can be read without the mutex.
    Send();
    Stop();
    if (m_failure)
        std::rethrow_exception(m_failure);
    m_output.flush();
    if (!m_output)
        throw std::system_error(EIO, std::generic_category(), "write");
}

void WritePipeline::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    // Finish and the destructor both come here; the second call finds the thread already joined.
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace heslovna
