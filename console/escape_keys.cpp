#include "console/escape_keys.h"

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
            return;  // the caller looks at the screen's size and waits again
        case read_status::closed:
            input_->hang_up();
        }
    }
}
