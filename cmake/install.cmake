# Install layout of the package.
