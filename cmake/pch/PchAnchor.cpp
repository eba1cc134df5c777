// The target that builds the libraries' precompiled header (see cmake/Pch.cmake).
