#!/usr/bin/perl
# Prints a compact .idx file (one compact tag whose header is at the file's
# start) as Perl's XBase::Index reads compact tags, in the form of
# index_dump.pl: "K <hex of key> <record>" in index order.
# Usage: compact_idx_dump.pl FILE [TYPE]   (TYPE C, N or D; C when absent)
use strict;
use warnings;
use XBase::Index;

my ($file, $type) = @ARGV;
$type //= 'C';
# A tag already chosen skips the tag directory a .cdx would have.
my $index = bless { 'tag' => '-' }, 'XBase::cdx';
$index->open('name' => $file) or do { print "E " . (XBase::Index->errstr // 'cannot open') . "\n"; exit 2; };
$index->{'key_type'} = $type =~ /^[NDIF]$/ ? 1 : 0;
if ($type eq 'D') { $index->{'key_type'} = 2; require Time::JulianDay; }
$index->prepare_select or do { print "E cannot select\n"; exit 2; };
while (my ($key, $record) = $index->fetch) {
    print "K " . unpack('H*', $key) . " $record\n";
}
