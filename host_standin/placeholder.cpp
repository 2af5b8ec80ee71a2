// XXX placeholder; the host stand-in replaces it.
