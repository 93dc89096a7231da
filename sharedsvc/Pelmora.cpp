// Pelmora: the shared-services library.
