#!/usr/bin/perl
# Prints an xBase index file as Perl's XBase::Index reads it, so tests can
# compare Orvane's index files against an independent reader.
# Usage: index_dump.pl FILE            prints "T <tag>" for each tag (.cdx, .mdx)
#        index_dump.pl FILE TAG [TYPE] prints "K <hex of key> <record>" in index order
# TAG is "-" for the one-key formats (.ndx, .ntx, .idx). TYPE is C, N or D
# when the file does not say (XBase::Index reads numbers and dates as
# numbers). On failure prints "E <text>" and exits 2.
use strict;
use warnings;
use XBase::Index;

my ($file, $tag, $type) = @ARGV;
my %opts;
$opts{'tag'} = $tag if defined $tag && $tag ne '-';
$opts{'type'} = $type if defined $type;
# Listing the tags of a .cdx opens its first tag too, which needs a type.
$opts{'type'} //= 'C' unless defined $tag;
my $index = XBase::Index->new($file, %opts) or do { print "E " . (XBase::Index->errstr // 'cannot open') . "\n"; exit 2; };
if (!defined $tag) {
    print "T $_\n" for $index->tags;
    exit 0;
}
$index->prepare_select or do { print "E " . ($index->errstr // 'cannot select') . "\n"; exit 2; };
while (my ($key, $record) = $index->fetch) {
    print "K " . unpack('H*', $key) . " $record\n";
}
