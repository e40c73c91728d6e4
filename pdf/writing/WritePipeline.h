// A second thread between the writer and the output file. The writer
// goes on serialising the next objects while this thread encrypts stream
// data, checks that it decrypts back, and hands everything to the file in
// the order it was written. The queue between them is bounded, so memory
// stays small whatever the document's size. When the queue is full the
// writer encrypts its next piece itself instead of waiting: the two threads
// share the encryption whichever is the slower.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace heslovna {

class WritePipeline
{
public:
    explicit WritePipeline(std::ostream& output);
    // Stops the thread; whatever was not passed on is dropped.
    ~WritePipeline();
    WritePipeline(const WritePipeline&) = delete;
    WritePipeline& operator=(const WritePipeline&) = delete;

    // Where the writer writes.
    std::ostream& Stream();

    // The next `length` bytes written to Stream() are an initialisation
    // vector and plain text with its PKCS#7 padding: they reach the output
    // encrypted with `key` (AES-CBC), and only once they decrypt back.
    void EncryptNext(std::vector<unsigned char> key, size_t length);

    // Waits until everything written has been passed on; throws what went
    // wrong on the way (also what the output stream reports).
    void Finish();

private:
    // Plain bytes, then (with a key) the bytes to be encrypted: an
    // object's text and its stream data travel together.
    struct Piece
    {
        std::vector<char> bytes;
        std::vector<unsigned char> key;
        size_t plain = 0;  // bytes before the encrypted part
        size_t wanted = 0; // bytes of the encrypted part
        std::vector<char> sealed; // the encrypted part, once the writer encrypted it

        // What the piece holds in memory, as the queue counts it.
        size_t Memory() const { return bytes.capacity() + sealed.capacity(); }
    };
    class Buffer;

    void Take(const char* data, size_t length);
    void Send(); // queues the piece being filled
    // Encrypts the piece being filled on the writer's thread.
    void SealHere(std::unique_lock<std::mutex>& lock);
    std::vector<char> Spare();
    void Recycle(std::vector<char> bytes);
    void PassOn();
    void Pass(const Piece& piece);
    // The encrypted part of `piece` into `out`, once it decrypts back.
    static void Seal(const Piece& piece, std::vector<char>& out);
    void Stop();

    std::ostream& m_output;
    std::unique_ptr<Buffer> m_buffer;
    std::unique_ptr<std::ostream> m_stream;
    Piece m_filling;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece> m_queue;
    size_t m_queued = 0; // memory the queue's pieces hold
    // Buffers of pieces passed on, to be filled again: fresh memory for
    // every piece costs a page fault per page, more than the copy into it.
    std::vector<std::vector<char>> m_spares;
    size_t m_spareCapacity = 0;
    bool m_closed = false;
    bool m_abandoned = false;
    std::exception_ptr m_failure;
    std::vector<char> m_encrypted; // the second thread's, used again for each piece
    std::thread m_thread;
};

} // namespace heslovna
