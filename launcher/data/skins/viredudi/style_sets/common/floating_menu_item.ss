# Rows light up in the accent colour under the pointer.
name
	FLOATING_MENU_ITEM
image_filename
	
image_path
	$HERE
mouse_over_colour
	#FF2F6FE4
mouse_over_text_colour
	#FFFFFFFF
highlight_colour
	#FF2458B9
highlight_text_colour
	#FFFFFFFF
border_left_gap
	10
border_right_gap
	18
border_top_gap
	4
border_bottom_gap
	5
left_justify_text
	1
