# Where `cmake --install` and the Debian packages put the programs and their
# files (docs/packaging.md). Each folder installs what it builds, into one of
# the four components that become the packages:
#   workstation  vexa-workstation  the program, the form viewer, the runner, the demo
#   tools        vexa-tools        the command line
#   server       vexafs-server     the remote file server and its service
#   crypto       vexa-crypto       the crypto host, module, plug-in and chooser
#
# Programs a user starts go to bin (sbin for the server); programs that other
# programs start, and plug-in modules, to the private folder lib/vexa; read-
# only data to share/vexa. base/program_files.h finds them there from the
# executable's own place, so these names are built into the programs.
include(GNUInstallDirs)
set(VEXA_INSTALL_PRIVATEDIR lib/vexa)
set(VEXA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vexa)
set(VEXA_INSTALL_FULL_PRIVATEDIR ${CMAKE_INSTALL_PREFIX}/${VEXA_INSTALL_PRIVATEDIR})

# The configuration files, which the maintainer scripts and the files made
# from them name too: the remote file server's settings and accounts, and
# the browser extensions that may start the crypto host, whose manifests
# are made into a folder of their own.
set(VEXA_SERVER_CONFIG ${CMAKE_INSTALL_FULL_SYSCONFDIR}/vexafs/vexafs-server.conf)
set(VEXA_SERVER_ACCOUNTS ${CMAKE_INSTALL_FULL_SYSCONFDIR}/vexafs/accounts)
set(VEXA_CRYPTO_CONFIG ${CMAKE_INSTALL_FULL_SYSCONFDIR}/vexa/native-messaging.conf)
set(VEXA_NATIVE_HOSTS ${CMAKE_INSTALL_FULL_SYSCONFDIR}/vexa/native-messaging-hosts)

# The workstation's name on the desktop: its menu entry, icon and AppStream
# component carry it.
set(VEXA_DESKTOP_ID org.tarmilon.Vexa)
