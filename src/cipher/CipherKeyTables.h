#pragma once

// The two cipher key tables, compiled in from assets/cipher-keys.txt. The data key
// table is kept in a 256-byte array of which the first 224 bytes are used.
extern const unsigned char CipherDataKeyTable[256];
extern const unsigned char CipherRandKeyTable[224];
