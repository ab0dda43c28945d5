#include "console/escape/keys.h"

void escape_keys::wait_for_key()
{
    while (!decoder_.has_key()) {
        std::uint8_t byte = 0;
        switch (input_->read_byte(byte, decoder_.in_sequence() ? esc_wait_ms : -1)) {
        case read_status::byte:
            // The terminal knows its character set by the first byte.
            decoder_.use_charset(input_->typed_charset());
            decoder_.feed(byte);
            break;
        case read_status::timeout:
            decoder_.time_out();
            break;
        case read_status::interrupted:
        case read_status::closed:
            return;  // the caller passes the safe point and waits again
        }
    }
}
